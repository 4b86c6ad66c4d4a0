/* drop_real.cc -- drop files as real BBS packages write them, every one
 * through its reader: the fields come out as the rules say, inside their bytes. */
#include <gtest/gtest.h>
#include <ctype.h>
#include <dirent.h>
#include <string.h>
#include "drop_fixture.h"
#include "door/door.h"
#include "door/caller/lines.h"
#include "pc/sim/sim.h"

static const std::string real_dir = std::string(SHARED_FIXTURES) + "/real-dropfiles";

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
    return none;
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
        else if (kind_of(n) != none)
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
        EXPECT_LE(strlen(r.connect_speed), 5u);
        EXPECT_LE(strlen(r.dte_speed), 5u);
        EXPECT_LE(strlen(r.logon_time), 5u);
        EXPECT_LE(strlen(r.event_time), 5u);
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

TEST(DropReal, LineFilesByHand)
{
    /* Synchronet writes "8" where the table expects 8N1 on line 27, so
     * everything behind it reads one line late: the port from the fourth
     * character of a date, the DTE speed and the node a line late. */
    ASSERT_EQ(read_real(real_dir + "/synchronet-3.22a/dos-door-dosemu/CALLINFO.BBS"), 0);
    EXPECT_STREQ(caller_info.user_name, "Dana Example");
    EXPECT_STREQ(caller_info.connect_speed, "");      /* code 6 */
    EXPECT_STREQ(caller_info.city, "Springfield, OR");
    EXPECT_EQ(caller_info.security_level, 50);
    EXPECT_EQ(caller_info.minutes_granted, 60);
    EXPECT_EQ(caller_info.record_number, 7);
    EXPECT_EQ(caller_info.com_port, 0);               /* "04/05/71" */
    EXPECT_STREQ(caller_info.dte_speed, "38400");
    EXPECT_EQ(caller_info.error_corrected, 0);        /* "Normal Connection" */
    EXPECT_STREQ(caller_info.node_text, "1");

    /* WWIV's own: 8N1 on line 27 puts the rest in step; LF-only lines 17 to 29 are one line. */
    ASSERT_EQ(read_real(real_dir + "/wwiv-5.x/windows/callinfo.bbs"), 0);
    EXPECT_STREQ(caller_info.connect_speed, "9600");
    EXPECT_EQ(caller_info.minutes_granted, 59);

    /* Sonic: "COM2:" with a colon, where the table takes four characters. */
    ASSERT_EQ(read_real(real_dir + "/sonic-bbs-1993/dorinfo1.def"), 0);
    EXPECT_EQ(caller_info.com_port, 2);

    /* ENiGMA: first and last name joined. */
    ASSERT_EQ(read_real(real_dir + "/enigma-bbs/node11/DORINFOa.DEF"), 0);
    EXPECT_STREQ(caller_info.user_name, "dana dana");
    EXPECT_STREQ(caller_info.connect_speed, "57600");
    EXPECT_STREQ(caller_info.city, "Springfield, OR");
    EXPECT_EQ(colour_flag, 1);
    EXPECT_EQ(caller_info.security_level, 30);
    EXPECT_EQ(caller_info.minutes_granted, 546);

    /* Maximus NG: LF only, so the whole file is one line and the name
     * is the joining blank alone. */
    ASSERT_EQ(read_real(real_dir + "/maximus-ng/node01-unix/Dorinfo1.Def"), 0);
    EXPECT_EQ(caller_info.minutes_granted, 0);
    EXPECT_STREQ(caller_info.user_name, " ");
}
