/* door_doorsys_test.cc -- DOOR.SYS fields and cut, short, long and odd files;
 * the dispatcher's choice of reader by path. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "door/caller/lines.h"

// Puts made-up DOOR.SYS files on a simulated machine, runs the drop file reader over them and
// checks the globals it fills; the later tests go through door_open, which picks a reader from the
// path. read_doorsys() sets drop_kind itself because it calls door_read_lines() directly, not by
// way of door_open. The file text mostly comes from the doorsys_full table, whole, cut short or
// with one line changed by with_line(). Results land in caller_info and in separate globals such
// as colour_flag, so each test calls door_machine() before it starts a reader.
static int16_t read_doorsys(const std::string &bytes)
{
    put_file("DOOR.SYS", bytes);
    caller_info.drop_kind = door_sys;
    return door_read_lines("DOOR.SYS");
}

// Line numbers count from 1, as the cases quote them, and must lie within 1 to 52. n cuts the file
// after that many lines, so a replacement beyond n would not show: with_line(20, "GR", 31) gives
// 31 lines with GR as the twentieth.
static std::string with_line(int line, const char *text, int n = 52)
{
    const char *lines[52];
    // Copies the 52 pointers, not the text, so the shared table stays as it is for the other
    // cases.
    memcpy(lines, doorsys_full, sizeof lines);
    lines[line - 1] = text;
    return join_lines(lines, n);
}

TEST(DoorSys, FullFileFillsEveryField)
{
    door_machine();
    ASSERT_EQ(read_doorsys(join_lines(doorsys_full, 52)), 0);
    const caller_record &c = caller_info;
    EXPECT_EQ(c.com_port, 1);
    EXPECT_STREQ(c.connect_speed, "19200");
    EXPECT_STREQ(c.node_text, "1");
    EXPECT_STREQ(c.dte_speed, "38400");
    EXPECT_EQ(local_display, 1);
    EXPECT_EQ(printer_flag, 0);
    EXPECT_EQ(page_bell, 1);
    EXPECT_EQ(caller_alarm, 0);
    EXPECT_STREQ(c.user_name, "John Q Public");
    EXPECT_STREQ(c.city, "Springfield, IL");
    EXPECT_STREQ(c.security_text, "110");
    EXPECT_EQ(c.security_level, 110);
    EXPECT_EQ(c.minutes_granted, 60);
    EXPECT_EQ(colour_flag, 1);
    EXPECT_EQ(c.record_number, 42);
    EXPECT_STREQ(c.event_time, "23:30");
    EXPECT_EQ(c.error_corrected, 1);
    EXPECT_EQ(c.ansi_capable, 1);
    EXPECT_EQ(ansi_flag, 1);
    EXPECT_EQ(c.time_credit, 15);
    EXPECT_STREQ(c.logon_time, "10:00");        /* the reading, not line 44 */
    EXPECT_STREQ(c.start_time, "10:00:30");
    // The reader must leave no pointer to a file image behind once the fields are filled.
    EXPECT_EQ(c.drop_image, nullptr);
}

TEST(DoorSys, LineCountEndsTheBranch)
{
    struct { int lines; int16_t credit, ecc; const char *event; } cases[] = {
        { 31, 0, 0, "" },
        { 35, 0, 0, "" },
        { 52, 15, 1, "23:30" },
        { 42, 15, 1, "23:30" },     /* other counts read on */
        { 40, 0, 1, "23:30" },      /* lines past the end: 0 */
        { 37, 0, 0, "23:30" },      /* a flag past the end: 0 */
    };
    for (auto &k : cases) {
        door_machine();
        ASSERT_EQ(read_doorsys(join_lines(doorsys_full, k.lines)), 0);
        EXPECT_EQ(caller_info.time_credit, k.credit) << k.lines;
        EXPECT_EQ(caller_info.error_corrected, k.ecc) << k.lines;
        EXPECT_STREQ(caller_info.event_time, k.event) << k.lines;
        // This field comes before the shortest cut, 31 lines, so it must be found whatever the
        // count.
        EXPECT_EQ(caller_info.record_number, 42) << k.lines;
    }
}

TEST(DoorSys, FieldRules)
{
    struct { int line; const char *text; int lines; } cases[] = {
        { 1, "COM0:", 52 }, { 20, "GR", 31 }, { 20, "NG", 31 }, { 20, "7E", 31 },
        { 10, "Bartholomew Maximilian Fitzgerald", 52 }, { 6, "YES", 52 },
        { 15, "32768", 52 }, { 19, "-5", 52 }, { 42, "-30", 52 }, { 19, "  7x", 52 },
        { 19, "40000", 52 }, { 19, "99999", 52 }, { 19, "32767", 52 }, { 19, "32768", 52 },
        { 42, "65536", 52 },
    };
    door_machine();
    for (auto &k : cases) {
        fresh_caller();
        ASSERT_EQ(read_doorsys(with_line(k.line, k.text, k.lines)), 0);
        const caller_record &c = caller_info;
        std::string what = std::to_string(k.line) + ": " + k.text;
        switch (k.line) {
        case 1:     /* local: line 2 passed over whatever it holds */
            EXPECT_EQ(c.com_port, 0) << what;
            EXPECT_STREQ(c.connect_speed, "Local") << what;
            EXPECT_STREQ(c.node_text, "1") << what;
            break;
        case 20:
            // Only a leading G turns colours on: GR gives 1, NG and 7E give 0, and in these
            // 31-line files ansi_flag must agree.
            EXPECT_EQ(colour_flag, k.text[0] == 'G') << what;
            EXPECT_EQ(ansi_flag, colour_flag) << what;
            EXPECT_EQ(c.record_number, 42) << what;
            break;
        case 10:    /* cut to 25; the rest does not reach the city */
            EXPECT_STREQ(c.user_name, "Bartholomew Maximilian Fi");
            EXPECT_STREQ(c.city, "Springfield, IL");
            break;
        case 6:     /* one character long: the fields after it slip */
            EXPECT_EQ(local_display, 1);
            EXPECT_EQ(printer_flag, 1);     /* the S */
            EXPECT_STREQ(c.user_name, "N");
            EXPECT_STREQ(c.city, "John Q Public");
            break;
        case 15:
            EXPECT_STREQ(c.security_text, "32768");
            // A level too big for 16 bits becomes 0 rather than the limit, unlike the minutes,
            // while the text keeps what the file said.
            EXPECT_EQ(c.security_level, 0);
            break;
        case 19:    /* minutes beyond 16 bits are held at the limit, never wrapped */
            // Leading blanks are skipped and reading stops at the first character that is no
            // digit, so "  7x" gives 7. Cut to 16 bits, 40000 would come out as -25536 and end the
            // caller's time at once.
            EXPECT_EQ(c.minutes_granted, !strcmp(k.text, "-5") ? -5 : !strcmp(k.text, "  7x") ? 7 :
                      32767) << what;
            break;
        case 42:
            // A negative credit is kept. 65536 would wrap to exactly 0, which looks like a valid
            // value, so this case tells holding from wrapping.
            EXPECT_EQ(c.time_credit, k.text[0] == '-' ? -30 : 32767) << what;
            break;
        }
    }
}

static std::string fixture(const char *name)
{
    std::string s;
    FILE *f = fopen((std::string(TEST_FIXTURES "/drop/") + name).c_str(), "rb");
    // c is an int so that a byte of 0xFF is not mistaken for EOF; testing f here lets a failed
    // open fall through with an empty string.
    for (int c; f && (c = fgetc(f)) != EOF;)
        s += (char)c;
    if (f)
        fclose(f);
    // An empty file is refused with 2 as well, the very code the fixture cases expect, so without
    // this check a missing fixture would pass unnoticed.
    EXPECT_FALSE(s.empty()) << name;
    return s;
}

/* Line 1 holds the port; a file whose line 1 is none is another kind of
 * drop file under this name, or damaged: its other fields would be read
 * out of place, so it is refused as unreadable. */
TEST(DoorSys, LineOneThatIsNoPortTextRefusesTheFile)
{
    std::string binary;
    // 37 is odd, so 256 steps run through every byte value once; 700 bytes hold each at least
    // twice, NUL, CR and LF included.
    for (int i = 0; i < 700; i++)
        binary += (char)((i * 37 + 11) & 0xFF);
    // "COM" and the colon may be left out, but a port number must be there and nothing may follow
    // it. A refusal gives 2.
    struct { std::string bytes; int16_t rc, port; } cases[] = {
        { with_line(1, "COM1:"), 0, 1 },
        { with_line(1, "COM2"), 0, 2 },
        { with_line(1, "3"), 0, 3 },
        { with_line(1, "COM0:"), 0, 0 },
        { with_line(1, "COMX:"), 2, 0 },
        { with_line(1, "COM"), 2, 0 },
        { with_line(1, ""), 2, 0 },
        { with_line(1, "COM1: 38400"), 2, 0 },
        { fixture("dorinfo/DORINFO1.DEF"), 2, 0 },
        { fixture("pcb_remote/PCBOARD.SYS"), 2, 0 },
        { binary, 2, 0 },
    };
    for (auto &k : cases) {
        door_machine();
        fresh_caller();
        EXPECT_EQ(read_doorsys(k.bytes), k.rc) << k.bytes.substr(0, 12);
        // A refused file leaves the port at 0, even "COM1: 38400", which begins with a good port.
        EXPECT_EQ(caller_info.com_port, k.port) << k.bytes.substr(0, 12);
    }
}

TEST(DoorSys, OddFilesStayInsideTheirBytes)
{
    std::string lf_only = join_lines(doorsys_full, 52, "\n");
    std::string no_end = join_lines(doorsys_full, 12);
    no_end.resize(no_end.size() - 2);
    std::string binary;
    for (int i = 0; i < 700; i++)
        binary += (char)((i * 37 + 11) & 0xFF);
    // Brings the size above 65535, more than a 16-bit count can hold; the fields at the front must
    // still read correctly.
    std::string huge = with_line(50, "x") + std::string(70000, 'z');
    std::string lone_cr = "COM1:\r\n19200\rX\r\n";

    struct { const std::string *bytes; int16_t port; const char *speed, *name; } cases[] = {
        { &lf_only, 1, "19200", "John Q Public" },    /* LF ends a line as CR LF does */
        { &no_end, 1, "19200", "John Q Public" },
        { &huge, 1, "19200", "John Q Public" },
        { &lone_cr, 1, "19200", "" },   /* a lone CR ends no line: X is no node */
    };
    for (auto &k : cases) {
        door_machine();
        ASSERT_EQ(read_doorsys(*k.bytes), 0);
        if (k.port < 0)
            continue;
        EXPECT_EQ(caller_info.com_port, k.port);
        EXPECT_STREQ(caller_info.connect_speed, k.speed);
        EXPECT_STREQ(caller_info.user_name, k.name);
        EXPECT_EQ(caller_info.minutes_granted, k.name[0] && k.bytes != &no_end ? 60 : 0);
    }
    // The globals still hold the last case, whose file ends long before the record number.
    EXPECT_EQ(caller_info.record_number, 0);
}

TEST(DoorSys, EmptyOrMissingFileIsAStartUpError)
{
    door_machine();
    EXPECT_EQ(read_doorsys(""), 2);
    // Set by hand because this call does not pass through read_doorsys(). A missing file gives 1,
    // an empty one 2.
    caller_info.drop_kind = door_sys;
    EXPECT_EQ(door_read_lines("NOSUCH.SYS"), 1);
}

TEST(DoorOpen, PathChoosesTheReader)
{
    // None of these files exists, so 1 means a reader was chosen and found nothing to open, while
    // 3 means that the path fits no known kind.
    struct { const char *path; int16_t rc; int16_t kind; } cases[] = {
        { "c:\\bbs\\node1\\door.sys", 1, door_sys },            /* upper-cased, then missing */
        { "C:\\PCBOARD\\NODE1\\DOOR.SYS", 1, pcboard_sys },      /* PCBOARD first, anywhere */
        { "C:\\BBS\\CALLINFO.BBS", 1, callinfo_bbs },
        { "DORINFO.DEF", 1, dorinfo_def },
        { "GENERIC.SYS", 1, generic_sys },
        { "C:\\BBS\\USERS.DAT", 3, drop_none },
    };
    for (auto &k : cases) {
        door_machine();
        // door_open changes the path to upper case in place, so it needs a writable copy and not
        // the literal.
        char path[64];
        strcpy(path, k.path);
        EXPECT_EQ(door_open(path, 0), k.rc) << k.path;
        EXPECT_EQ(caller_info.drop_kind, k.kind) << k.path;
        for (char *p = path; *p; p++)
            EXPECT_FALSE(*p >= 'a' && *p <= 'z') << k.path;
    }
    EXPECT_STREQ(caller_info.node_text, "     ");
    door_machine();
    char dorinfo[] = "DORINFO.DEF";
    door_open(dorinfo, 0);
    // The name has no digit where DORINFO1.DEF has its 1, so the dot standing there becomes the
    // node, although the file is missing.
    EXPECT_STREQ(caller_info.node_text, ".");
}

TEST(DoorOpen, LocalCallHasNoLine)
{
    door_machine();
    EXPECT_EQ(open_local_call(), 0);
    EXPECT_EQ(caller_info.local_mode, 1);
    EXPECT_EQ(remote_off, 1);
    EXPECT_STREQ(caller_info.start_date, "12/18/26");
}

TEST(DoorOpen, LocalCallNeverLooksAtThePortArgument)
{
    door_machine();
    put_file("DOOR.SYS", with_line(1, "COM0:"));
    char path[] = "DOOR.SYS";
    // COM0: makes the call local, so the argument without an IRQ, which gives 7 in a remote call,
    // does no harm.
    EXPECT_EQ(door_open(path, "PORT:3F8"), 0);      /* malformed */
}

TEST(DoorOpen, RemoteCallPassesThePortCodesOn)
{
    struct { const char *speed, *arg; int16_t rc; } cases[] = {
        { "19200", "PORT:3F8", 7 },
        { "19200", "port:3f8:16", 7 },
        { "19200", "PORT:F:1", 8 },         /* no FOSSIL driver */
        { "local", "PORT:3F8", 7 },         /* only an upper-case L makes it local */
        { "LOCAL", "PORT:3F8", 0 },
    };
    for (auto &k : cases) {
        door_machine();
        put_file("DOOR.SYS", with_line(2, k.speed));
        char path[] = "DOOR.SYS";
        EXPECT_EQ(door_open(path, k.arg), k.rc) << k.speed << " " << k.arg;
        // Holds for refused starts too: local_mode must be 1 when no line was opened.
        EXPECT_EQ(caller_info.local_mode, 1) << k.speed << " " << k.arg;
        if (k.rc == 0)
            door_close();
    }
}

TEST(DoorOpen, ChainModeTakesThePortText)
{
    door_machine();
    struct door_chain_port port = { "COM0:", 45 };
    // Chain mode reads no drop file, so the name and level must be in caller_info before the call;
    // the status line checked below shows the 30.
    strcpy(caller_info.user_name, "Chained One");
    caller_info.security_level = 30;
    ASSERT_EQ(door_open_chain(&port, 0), 0);
    EXPECT_EQ(chain_mode, 1);
    EXPECT_EQ(caller_info.drop_kind, drop_none);
    EXPECT_EQ(caller_info.com_port, 0);
    EXPECT_STREQ(caller_info.connect_speed, "Local");
    EXPECT_EQ(caller_info.minutes_granted, 45);
    EXPECT_EQ(caller_info.drop_image, nullptr);
    EXPECT_EQ(local_display, 1);
    EXPECT_STREQ(caller_info.logon_time, "10:00");
    EXPECT_EQ(screen_row(24).substr(0, 16), "12/18/26  Sec=30");
}

/* No byte below 32 of a drop file acts on the screen: what is left of a
 * line end goes, any other control byte shows as a blank. */
TEST(DoorSys, ControlBytesInFieldsShowAsBlanks)
{
    door_machine();
    const char *lines[52];
    memcpy(lines, doorsys_full, sizeof lines);
    // A local call, so the screen can be checked with no line set up.
    lines[0] = "COM0:";
    lines[3] = "7\r";                           /* CR CR LF: the node keeps no CR */
    lines[9] = "Dana\x1b[2J\x07Q\x08Public";
    lines[10] = "Spring\tfield";
    put_file("DOOR.SYS", join_lines(lines, 52));
    char path[] = "DOOR.SYS";
    ASSERT_EQ(door_open(path, 0), 0);
    EXPECT_STREQ(caller_info.node_text, "7");
    EXPECT_STREQ(caller_info.user_name, "Dana [2J Q Public");
    EXPECT_STREQ(caller_info.city, "Spring field");
    // The line is compared over 40 columns only, which cuts the city after "fie".
    EXPECT_EQ(screen_row(23).substr(0, 40), "7 (Local) Dana [2J Q Public - Spring fie");
    EXPECT_EQ(screen_row(24).substr(0, 8), caller_info.start_date);
    EXPECT_EQ(sim_bell_count(), 0u);
    door_close();
}
