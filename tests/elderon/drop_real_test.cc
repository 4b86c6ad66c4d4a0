/* drop_real_test.cc -- drop files as real BBS packages write them: every one
 * read inside its bytes, the visit each gives (status line, the caller's
 * port, the minutes), the CALLINFO.BBS layouts and the chain files. */
#include <gtest/gtest.h>
#include <ctype.h>
#include <dirent.h>
#include <string.h>
#include "drop_fixture.h"
#include "door/door.h"
#include "door/caller/lines.h"
#include "pc/sim/sim.h"
#include "pc/sim/uart.h"
#include "door_util.h"
#include "com_util.h"
#include "door/console/console.h"
#include "game/game.h"

static const std::string real_dir = std::string(TEST_FIXTURES) + "/real";

static std::string upper(std::string s)
{
    for (char &ch : s)
        ch = (char)toupper((unsigned char)ch);
    return s;
}

/* The kind as the dispatcher tells it from the name; none for the files
 * that are not drop files of ours (door32.sys, chain.txt). */
static int16_t kind_of(const std::string &name)
{
    std::string u = upper(name);
    if (u.find("PCBOARD") != std::string::npos) return pcboard_sys;
    if (u.find("CALLINFO.BBS") != std::string::npos) return callinfo_bbs;
    if (u.find("DORINFO") != std::string::npos) return dorinfo_def;
    if (u.find("DOOR.SYS") != std::string::npos) return door_sys;
    if (u.find("GENERIC.SYS") != std::string::npos) return generic_sys;
    return drop_none;
}

static void walk(const std::string &dir, std::vector<std::string> &out)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        std::string p = dir + "/" + n;
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            walk(p, out);
        else if (kind_of(n) != drop_none)
            out.push_back(p);
    }
    closedir(d);
}

/* Reads path (a scratch copy for PCBoard, which is opened read-write). */
static int16_t read_real(const std::string &path)
{
    fresh_record();
    int16_t kind = kind_of(path.substr(path.find_last_of('/') + 1));
    caller_info.drop_kind = kind;
    if (kind == pcboard_sys)
        return door_read_pcboard(scratch_copy(path).c_str());
    return door_read_lines(path.c_str());
}

TEST(DropReal, EveryFileReadsInsideItsBytes)
{
    std::vector<std::string> files;
    walk(real_dir, files);
    ASSERT_GE(files.size(), 25u);
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(read_real(f), 0);
        const caller_record &r = caller_info;
        EXPECT_LE(strlen(r.user_name), 25u);
        EXPECT_LE(strlen(r.city), 24u);
        EXPECT_LE(strlen(r.security_text), 5u);
        EXPECT_LE(strlen(r.node_text), 5u);
        EXPECT_LE(strlen(r.connect_speed), 6u);
        EXPECT_LE(strlen(r.dte_speed), 6u);
        EXPECT_LE(strlen(r.logon_time), 5u);
        EXPECT_LE(strlen(r.event_time), 5u);
        expect_printable_fields();
    }
}

/* The caller's fields of the record, as text, to hold two reads to each other. */
static std::string fields(void)
{
    const caller_record &r = caller_info;
    char out[256];
    snprintf(out, sizeof out, "%s|%s|%s|%d|%d|%s|%d|%s|%s|%d|%d|%d|%d|%s|%d%d%d%d%d%d",
             r.user_name, r.city, r.security_text, r.security_level, r.record_number, r.node_text,
             r.com_port, r.connect_speed, r.dte_speed, r.error_corrected, r.ansi_capable,
             r.minutes_granted, r.time_credit, r.event_time, colour_flag, ansi_flag, local_display,
             printer_flag, page_bell, caller_alarm);
    return out;
}

/* A file whose CR LF went through a text-mode write once more has CR CR LF
 * at every line end: it reads as the file itself, line for line. */
TEST(DropReal, CrCrLfLineEndsReadAsTheFileItself)
{
    std::vector<std::string> files;
    walk(real_dir, files);
    std::string dir = scratch_dir();
    for (const std::string &f : files) {
        std::string name = f.substr(f.find_last_of('/') + 1);
        if (kind_of(name) == pcboard_sys)
            continue;                   /* read by offset, not by lines */
        SCOPED_TRACE(f);
        ASSERT_EQ(read_real(f), 0);
        std::string want = fields();
        std::vector<unsigned char> in = slurp(f), doubled;
        for (size_t i = 0; i < in.size(); i++) {
            if (in[i] == '\n' && (i == 0 || in[i - 1] != '\r'))
                doubled.push_back('\r');   /* a lone LF: CR LF first */
            if (in[i] == '\n')
                doubled.push_back('\r');
            doubled.push_back(in[i]);
        }
        spill(dir + "/" + name, doubled);
        ASSERT_EQ(read_real(dir + "/" + name), 0);
        EXPECT_EQ(fields(), want);
    }
}

TEST(DropReal, PcboardFilesByHand)
{
    /* Synchronet: 144 bytes, so the node is the last two bytes (2), not offset 111 (1). */
    ASSERT_EQ(read_real(real_dir + "/synchronet-3.22a/dos-door-dosemu/PCBOARD.SYS"), 0);
    EXPECT_EQ(caller_info.pcboard_old_layout, 0);
    EXPECT_STREQ(caller_info.user_name, "Dana Example ");
    EXPECT_STREQ(caller_info.node_text, "2");
    EXPECT_STREQ(caller_info.connect_speed, "Telne");
    EXPECT_STREQ(caller_info.dte_speed, "38400");
    EXPECT_EQ(caller_info.record_number, 7);
    EXPECT_EQ(caller_info.error_corrected, 1);
    EXPECT_EQ(caller_info.com_port, 1);
    EXPECT_STREQ(caller_info.logon_time, "20:05");
    EXPECT_EQ(caller_info.time_allowed, 90);
    EXPECT_EQ(caller_info.minutes_granted, 60);
    EXPECT_STREQ(caller_info.event_time, "00:00");
    EXPECT_EQ(caller_info.event_active, 0);
    EXPECT_EQ(caller_info.ansi_capable, 1);
    EXPECT_EQ(colour_flag, 1);
    EXPECT_EQ(local_display, 1);

    /* WWIV: NULs inside the fields end the texts; the connect speed is "3840" and a NUL. */
    ASSERT_EQ(read_real(real_dir + "/wwiv-5.x/linux/pcboard.sys"), 0);
    EXPECT_STREQ(caller_info.user_name, "DANA");
    EXPECT_STREQ(caller_info.connect_speed, "3840");
    EXPECT_STREQ(caller_info.node_text, "0");
    EXPECT_EQ(caller_info.record_number, 7);
    EXPECT_EQ(caller_info.minutes_granted, 3600);
    EXPECT_STREQ(caller_info.logon_time, "03:25");
    EXPECT_STREQ(caller_info.event_time, "01:00");
    EXPECT_EQ(caller_info.ansi_capable, 1);
}

/* What a visit from each real file gives on the sim machine: the status
 * line, the port the caller is on, and the minute in which the time runs
 * out.  Every COM port has a caller with carrier, so a file sends to the
 * port it names and to no other. */
struct real_visit {
    const char *path;
    const char *line24;     /* the status line from column 1 up to the times */
    bool sec;               /* "Sec=" on line 25 */
    int16_t com;            /* the caller's port; 0 local; -1 no UART: start-up message */
    int16_t minutes;        /* time expires in the minute after this many; -1 not within a day */
};

static const real_visit real_visits[] = {
    { "cycon-odyssey-1994/DOOR.SYS", "2 (Local) SYSOP - Media, PA", true, 0, -1 },
    { "enigma-bbs/node1/DOOR.SYS", "1 (57600E) Dana Example - Springfield, OR", true, 1, 256 },
    { "enigma-bbs/node1/DORINFO1.DEF", "1 (57600) dana dana - Springfield, OR", true, 1, 546 },
    { "enigma-bbs/node11/DOOR.SYS", "11 (57600E) Dana Example - Springfield, OR", true, 1, 256 },
    { "enigma-bbs/node11/DORINFOa.DEF", "A (57600) dana dana - Springfield, OR", true, 1, 546 },
    { "envy-0.1/temp-node1/door.sys", "1 (38400E) Dana Example - Springfield, OR", true, 1, 60 },
    { "envy-0.1/temp-node1/dorinfo1.def", "1 (115200) Dana Example - Springfield, OR", true, 1, 60 },
    { "maximus-ng/node01-unix/Door.Sys", "", false, -1, 0 },        /* COM5: a socket number */
    { "maximus-ng/node01-unix/Dorinfo1.Def", "", false, -1, 0 },
    { "sonic-bbs-1993/dorinfo1.def", "1 (2400 ) anubis", true, 2, 19 },
    { "synchronet-3.22a/dos-door-dosemu-31line/DOOR.SYS", "1 (38400) Dana Example - Springfield, OR",
      true, 1, 60 },
    { "synchronet-3.22a/dos-door-dosemu/CALLINFO.BBS", "1 (38400) Dana Example - Springfield, OR",
      true, 1, 60 },
    { "synchronet-3.22a/dos-door-dosemu/DOOR.SYS", "1 (38400E) Dana Example - Springfield, OR",
      true, 1, 60 },
    { "synchronet-3.22a/dos-door-dosemu/DORINFO1.DEF", "1 (38400) DANA EXAMPLE - SPRINGFIELD, OR",
      true, 1, 60 },
    { "synchronet-3.22a/dos-door-dosemu/PCBOARD.SYS", "2 (TelneE) Dana Example", false, 1, 60 },
    { "synchronet-3.22a/native-unix/DOOR.SYS", "1 (38400E) Dana Example - Springfield, OR", true, 1, 60 },
    { "wwiv-5.x/linux/callinfo.bbs", "(9600) Dana Example -", true, 1, 59 },
    { "wwiv-5.x/linux/door.sys", "1 (38400E) Dana Example - Springfield, OR", true, 1, 59 },
    { "wwiv-5.x/linux/dorinfo1.def", "1 (38400) DANA  - Springfield, OR", true, 1, 59 },
    { "wwiv-5.x/linux/pcboard.sys", "0 (3840E) DANA", false, 1, -1 },    /* 3600 minutes */
    { "wwiv-5.x/windows/callinfo.bbs", "(9600) Dana Example -", true, 1, 59 },
    { "wwiv-5.x/windows/door.sys", "1 (38400E) Dana Example - Springfield, OR", true, 1, 59 },
    { "wwiv-5.x/windows/dorinfo1.def", "1 (38400) DANA  - Springfield, OR", true, 1, 59 },
    { "wwiv-5.x/windows/pcboard.sys", "0 (3840E) DANA", false, 1, -1 },
    { "x84/node1/CALLINFO.BBS", "1 (57600) dana - Springfield, OR", true, 1, 256 },
    { "x84/node1/DOOR.SYS", "1 (57600E) dana dana - Springfield, OR", true, 1, 256 },
    { "x84/node1/DORINFO1.DEF", "1 (57600) dana dana - Springfield, OR", true, 1, 256 },
};

static void PrintTo(const real_visit &v, std::ostream *os) { *os << v.path; }

class DropRealVisit : public testing::TestWithParam<real_visit> {};

/* Machine time passes with the caller on com pressing a key every two
 * minutes, so the keyboard time-out never comes first. */
static void stay(uint64_t seconds, int16_t com)
{
    while (seconds) {
        uint64_t chunk = seconds < 120 ? seconds : 120;
        if (com > 0)
            sim_line_send(com, " ", 1);
        sim_step_us(chunk * 1000000);
        door_remote_getc();
        seconds -= chunk;
    }
}

TEST_P(DropRealVisit, StatusLinePortAndMinutes)
{
    const real_visit &v = GetParam();
    door_machine("2026-12-18T10:00:30");
    for (int com = 1; com <= 4; com++)
        ASSERT_EQ(uart_wire(com, "test"), 0);
    std::string name = std::string(v.path).substr(std::string(v.path).find_last_of('/') + 1);
    spill(name, slurp(real_dir + "/" + v.path));
    char path[32];
    snprintf(path, sizeof path, "%s", name.c_str());

    int16_t r = door_open(path, 0);
    if (v.com < 0) {
        EXPECT_EQ(r, 10);
        EXPECT_NE(strstr(door_port_problem, "COM5"), nullptr) << door_port_problem;
        EXPECT_NE(strstr(door_port_problem, "PORT:"), nullptr) << door_port_problem;
        return;
    }
    ASSERT_EQ(r, 0);
    std::string l24 = screen_row(23), l25 = screen_row(24);
    EXPECT_EQ(l24.substr(0, 68).substr(0, l24.find_last_not_of(' ', 67) + 1), v.line24) << l24;
    EXPECT_EQ(l24.substr(68, 5), "10:00") << l24;
    EXPECT_EQ(l25.find("Sec=") != std::string::npos, v.sec) << l25;
    for (int row = 0; row < 25; row++)
        for (char ch : screen_row(row))
            EXPECT_GE((uint8_t)ch, 32) << "row " << row;

    door_puts("The Elderon's mountain");
    sim_step_us(200000);
    for (int com = 1; com <= 4; com++) {
        std::string got = line_take(com);
        EXPECT_EQ(got.find("The Elderon's mountain") != std::string::npos, com == v.com)
            << "COM" << com << " got " << got.size() << " bytes";
    }

    door_kbd_timeouts(3, 5);
    door_check_time();
    EXPECT_EQ(call_ending, 0);
    if (v.minutes < 0) {
        stay(1439ull * 60, v.com);              /* to 09:59:30 the next day */
        door_check_time();
        EXPECT_EQ(call_ending, 0) << "at " << caller_info.now_text << ", reason " << exit_reason;
        EXPECT_GT(caller_info.minutes_granted, 1439);
    } else {
        stay((uint64_t)v.minutes * 60 + 29, v.com);    /* the last second of minute m */
        door_check_time();
        EXPECT_EQ(call_ending, 0) << "at " << caller_info.now_text << ", reason " << exit_reason;
        sim_step_us(1000000);
        door_check_time();
        EXPECT_EQ(call_ending, 1) << "at " << caller_info.now_text;
        EXPECT_EQ(exit_reason, 4);
    }
    door_close();
    const char *said = v.minutes < 0 ? "Back to Town" : "System Time Expired!";
    int shown = 0;
    for (int row = 0; row < 23; row++)
        shown += screen_row(row).find(said) != std::string::npos;
    EXPECT_EQ(shown, 1) << said;
    sim_step_us(100000);                        /* the UART's last bytes */
    if (v.com > 0)
        EXPECT_NE(line_take(v.com).find(said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Files, DropRealVisit, testing::ValuesIn(real_visits),
    [](const testing::TestParamInfo<real_visit> &i) {
        std::string n;
        for (const char *p = i.param.path; *p; p++)
            n += isalnum((unsigned char)*p) ? *p : '_';
        return n;
    });

/* The three CALLINFO.BBS layouts seen: Synchronet's lone "8" on line 27,
 * x/84's written-out speed on line 2 as well, WWIV's "8N1" and bare port
 * digit; each reads the caller's own port, speed and node. */
TEST(DropReal, CallinfoVariantsFieldByField)
{
    struct { const char *path; const char *speed, *dte, *node; int16_t port, minutes, record, ecc; } cases[] = {
        { "synchronet-3.22a/dos-door-dosemu/CALLINFO.BBS", "38400", "38400", "1", 1, 60, 7, 0 },
        { "x84/node1/CALLINFO.BBS", "57600", "FALSE", "1", 1, 256, 2, 0 },
        { "wwiv-5.x/windows/callinfo.bbs", "9600", "38400", "", 1, 59, 7, 0 },
        { "wwiv-5.x/linux/callinfo.bbs", "9600", "38400", "", 1, 59, 7, 0 },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.path);
        ASSERT_EQ(read_real(real_dir + "/" + k.path), 0);
        EXPECT_STREQ(caller_info.connect_speed, k.speed);
        EXPECT_STREQ(caller_info.dte_speed, k.dte);
        EXPECT_STREQ(caller_info.node_text, k.node);
        EXPECT_EQ(caller_info.com_port, k.port);
        EXPECT_EQ(caller_info.minutes_granted, k.minutes);
        EXPECT_EQ(caller_info.record_number, k.record);
        EXPECT_EQ(caller_info.error_corrected, k.ecc);
        EXPECT_EQ(colour_flag, 1);
    }
}

/* LORD's chain file as other BBSes write it: mixed line ends read whole;
 * Maximus NG's file of another layout gives nonsense, safely. */
TEST(DropReal, ChainFiles)
{
    struct { const char *path, *name; char port; int16_t minutes; } cases[] = {
        { "wwiv-5.x/linux/chain.txt", "Dana Example", '1', 60 },
        { "wwiv-5.x/windows/chain.txt", "Dana Example", '1', 60 },
        { "synchronet-3.22a/dos-door-dosemu/CHAIN.TXT", "DANA Q. EXAMPLE", '1', 60 },
        { "envy-0.1/temp-node1/chain.txt", "Dana Example", '1', 60 },
        { "maximus-ng/node01-unix/Chain.Txt", "Example", '0', 0 },
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.path);
        door_machine();
        spill("chain.txt", slurp(real_dir + "/" + k.path));
        ASSERT_EQ(read_chain_file(), 0);
        EXPECT_STREQ(caller_info.user_name, k.name);
        EXPECT_EQ(port_text.text[3], k.port);
        int16_t minutes;
        memcpy(&minutes, (const char *)&port_text + 6, 2);  /* the bytes a BBS's LORD hands on */
        EXPECT_EQ(minutes, k.minutes);
        for (const char *t : { caller_info.user_name, caller_info.connect_speed, caller_info.security_text })
            for (; *t; t++)
                EXPECT_GE((uint8_t)*t, 32);
    }
}
