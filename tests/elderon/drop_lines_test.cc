/* drop_lines_test.cc -- CALLINFO.BBS, DORINFO and GENERIC.SYS through the line reader. */
#include <gtest/gtest.h>
#include <string.h>
#include "drop_fixture.h"
#include "door/door.h"
#include "door/caller/lines.h"
#include "pc/sim/sim.h"

struct line_case {
    const char *fixture;
    int16_t kind;
    const char *name, *city, *speed, *dte, *sec_text;
    int16_t sec, port, minutes, record, ecc, colour, ansi, ansi_capable;
    const char *node;   /* as the reader leaves it; DORINFO's comes from the path */
};

static const line_case line_cases[] = {
    { "callinfo/CALLINFO.BBS", callinfo_bbs, "ANNA LEE", "SPRINGFIELD", "9600", "38400", "30",
      30, 2, 55, 12, 1, 1, 1, 0, "7" },
    /* line 29 begins with L: local, whatever line 2 says */
    { "callinfo_local/CALLINFO.BBS", callinfo_bbs, "ANNA LEE", "SPRINGFIELD", "Local", "38400", "30",
      30, 0, 55, 12, 1, 1, 1, 0, "7" },
    /* a speed code above 5: the port's speed of line 32 stands in */
    { "callinfo_code7/CALLINFO.BBS", callinfo_bbs, "ANNA LEE", "SPRINGFIELD", "38400", "38400", "30",
      30, 2, 55, 12, 1, 1, 1, 0, "7" },
    /* graphics 1: ANSI without colour */
    { "dorinfo/DORINFO1.DEF", dorinfo_def, "JANE DOE", "GOTHAM", "2400 ", "", "20",
      20, 1, 33, 0, 0, 0, 1, 1, "     " },
    { "dorinfo_local/DORINFO2.DEF", dorinfo_def, "JANE DOE", "GOTHAM", "Local", "", "20",
      20, 0, 33, 0, 0, 1, 1, 0, "     " },
    /* a 25-character first name is not joined: the city comes from line 8 */
    { "dorinfo_long/DORINFO3.DEF", dorinfo_def, "ABCDEFGHIJKLMNOPQRSTUVWX ", "GOTHAM", "Local", "",
      "40", 40, 0, 25, 0, 0, 1, 1, 1, "     " },
    /* the sysop's name on line 2 alone, 25 characters or more: the port is line 3 */
    { "dorinfo_sysop/DORINFO4.DEF", dorinfo_def, "JANE DOE", "GOTHAM", "Local", "", "20",
      20, 0, 33, 0, 0, 1, 1, 0, "     " },
    { "generic/GENERIC.SYS", generic_sys, "", "", "Local", "", "",
      0, 0, 60, 0, 0, 0, 0, 0, "     " },
    /* COM1 without a colon: the port text is the whole line, 60 minutes follow */
    { "generic_nocolon/GENERIC.SYS", generic_sys, "", "", "", "", "",
      0, 1, 60, 0, 0, 0, 0, 0, "     " },
};

static int16_t read_as(int16_t kind, const std::string &path)
{
    fresh_record();
    caller_info.drop_kind = kind;
    caller_info.pcboard_old_layout = 1;     /* the reader clears it */
    return door_read_lines(path.c_str());
}

TEST(DropLines, FixtureTable)
{
    for (const line_case &c : line_cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_EQ(read_as(c.kind, own_fixture(c.fixture)), 0);
        const caller_record &r = caller_info;
        expect_caller({ c.name, c.node, c.speed, c.dte, c.port, c.record, c.ecc, c.colour, c.ansi,
                        c.ansi_capable, c.minutes });
        EXPECT_STREQ(r.city, c.city);
        EXPECT_STREQ(r.security_text, c.sec_text);
        EXPECT_EQ(r.security_level, c.sec);
        EXPECT_EQ(r.pcboard_old_layout, 0);
        EXPECT_EQ(local_display, 1);
        EXPECT_EQ(r.drop_image, nullptr);
        EXPECT_EQ(strlen(r.logon_time), 5u);
    }
}

TEST(DropLines, CallinfoSpeedCodesAndColour)
{
    struct { const char *code, *speed; int16_t port; const char *mode; int16_t colour; } cases[] = {
        { "0", "2400", 2, "COLOR", 1 }, { "1", "300", 2, "MONO", 0 },
        { "2", "1200", 2, "C", 1 }, { "3", "9600", 2, "M", 0 },
        { "4", "19200", 2, "COLOR", 1 }, { "5", "Local", 2, "MONO", 0 },
        { "6", "", 2, "COLOR", 1 }, { "x", "", 2, "COLOR", 1 }, { "", "", 2, "COLOR", 1 },
    };
    std::string dir = scratch_dir();
    for (auto &c : cases) {
        SCOPED_TRACE(c.code);
        std::string text = "ANNA LEE\r\n" + std::string(c.code) + "\r\nX\r\n30\r\n55\r\n" + c.mode + "\r\n";
        for (int n = 7; n <= 29; n++)
            text += (n == 27 ? "N" : "x") + std::string("\r\n");
        text += "COM2\r\n";
        spill(dir + "/CALLINFO.BBS", std::vector<unsigned char>(text.begin(), text.end()));
        ASSERT_EQ(read_as(callinfo_bbs, dir + "/CALLINFO.BBS"), 0);
        EXPECT_STREQ(caller_info.connect_speed, c.speed);
        EXPECT_EQ(caller_info.com_port, c.port);    /* line 30 has the last word on the port */
        EXPECT_EQ(colour_flag, c.colour);
    }
}

/* Each fixture cut at every length: the fields stay inside their buffers
 * and missing lines read as empty. */
TEST(DropLines, EveryCutLength)
{
    std::string dir = scratch_dir();
    for (const line_case &c : line_cases) {
        std::vector<unsigned char> full = slurp(own_fixture(c.fixture));
        std::string name = std::string(c.fixture).substr(std::string(c.fixture).find('/') + 1);
        for (size_t n = 0; n <= full.size(); n++) {
            SCOPED_TRACE(std::string(c.fixture) + " cut at " + std::to_string(n));
            spill(dir + "/" + name, std::vector<unsigned char>(full.begin(), full.begin() + n));
            EXPECT_EQ(read_as(c.kind, dir + "/" + name), n ? 0 : 2);  /* empty: a read error */
            EXPECT_LE(strlen(caller_info.user_name), 25u);
            EXPECT_LE(strlen(caller_info.city), 24u);
            EXPECT_LE(strlen(caller_info.connect_speed), 6u);
            EXPECT_LE(strlen(caller_info.node_text), 5u);
        }
    }
}

/* A name or city with control bytes in it (ESC, BEL, a CR that is no line
 * end) never reaches a screen or a file of LORD's as they are: every text
 * field of every reader shows them as blanks. */
TEST(DropLines, EveryTextFieldIsCleaned)
{
    static const struct { int16_t kind; const char *file, *name, *city; std::string bytes; } cases[] = {
        { dorinfo_def, "DORINFO1.DEF", "JA NE X DO E", "GOT HAM",
          "THE BBS\r\nS\x1b" "AM\r\nSYS\rOP\r\nCOM0\r\n0\r\n 0\r\nJA\x1bNE\rX\r\nDO\x07" "E\r\n"
          "GOT\x1bHAM\r\n1\r\n2\x07" "0\r\n33\r\n" },
        /* a first name of 25 characters or more is not joined */
        { dorinfo_def, "DORINFO1.DEF", "ABCDEFGHIJKLMNOPQRSTUVW  ", "DOE",
          "B\r\nS\r\nS\r\nCOM0\r\n0\r\n 0\r\nABCDEFGHIJKLMNOPQRSTUVW\x1b" "XYZ\r\nDOE\r\n" },
        { callinfo_bbs, "CALLINFO.BBS", "AN NA", "SPRING FIELD",
          "AN\x1bNA\r\n5\r\nSPRING\rFIELD\r\n30\r\n55\r\nCOLOR\r\n" },
    };
    std::string dir = scratch_dir();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spill(dir + "/" + c.file, std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        ASSERT_EQ(read_as(c.kind, dir + "/" + c.file), 0);
        EXPECT_STREQ(caller_info.user_name, c.name);
        EXPECT_STREQ(caller_info.city, c.city);
        expect_printable_fields();
    }
}
