/* drop_pcboard_test.cc -- PCBoard's drop file by offset: both layouts, the name
 * rule, the node, MBF, short and blank files, and the write-back. */
#include <gtest/gtest.h>
#include <string.h>
#include "drop_fixture.h"
#include "door/door.h"
#include "door/caller/lines.h"
#include "door/caller/pcboard.h"
#include "pc/pc.h"
#include "pc/sim/sim.h"

// The last byte is the exponent and the top bit of the third byte is the sign. The other 23 bits,
// low byte first, are the fraction behind an implied 1. For 3600 the exponent 0x8C is 140, less
// 129 gives 2^11 = 2048, and 0x61 makes the mantissa 1 + 97/128, so 2048 * 1.7578125 = 3600.
TEST(DropMbf, WholePartIn32Bits)
{
    struct { uint8_t b[4]; int32_t want; } cases[] = {
        { { 0x00, 0x00, 0x00, 0x00 }, 0 },          /* exponent 0: zero */
        { { 0x12, 0x34, 0x56, 0x00 }, 0 },          /* zero whatever the mantissa */
        { { 0x00, 0x00, 0x00, 0x80 }, 0 },          /* 0.5 */
        { { 0x00, 0x00, 0x00, 0x81 }, 1 },          /* 1.0 */
        { { 0x00, 0x00, 0x40, 0x81 }, 1 },          /* 1.5 */
        { { 0x00, 0x00, 0xC0, 0x81 }, -1 },         /* -1.5: toward zero */
        { { 0x00, 0x00, 0x61, 0x8C }, 3600 },
        { { 0x00, 0x08, 0x61, 0x8C }, 3600 },       /* 3600.5 */
        { { 0x00, 0xFE, 0x7F, 0x8F }, 32767 },
        { { 0x00, 0x00, 0x80, 0x90 }, -32768 },
        { { 0x00, 0x00, 0x00, 0x90 }, 32768 },
        { { 0x00, 0x01, 0x80, 0x90 }, -32769 },
        { { 0x00, 0x00, 0x00, 0x91 }, 65536 },
        { { 0xFF, 0xFF, 0x7F, 0x98 }, 16777215 },   /* all 24 bits */
        { { 0xFF, 0xFF, 0xFF, 0xFF }, -2147483647 },    /* huge: held at the limit */
    };
    // There is no SCOPED_TRACE here, so the four bytes in hex are what tells a failing row from
    // its neighbours.
    for (auto &c : cases)
        EXPECT_EQ(door_mbf_whole(c.b), c.want)
            << std::hex << (int)c.b[0] << " " << (int)c.b[1] << " " << (int)c.b[2] << " " << (int)c.b[3];
}

// What one fixture must leave behind after door_read_pcboard(). The last row of members is
// compared with globals, the rest with the return code and caller_info.
struct pcb_case {
    const char *fixture;
    // rc is 0 for a good read and 2 when the first name field is blank; 1, a failed open, has its
    // own test below.
    int16_t rc, old_layout;
    const char *name, *node, *speed, *dte;
    int16_t port, record, ecc, colour, ansi, ansi_capable;
    int16_t minutes, credit, allowed;
    const char *logon, *event;
    int16_t active, slides;
    int16_t display, printer, bell, alarm;
};

// Rows of the older layout and the blank file expect a node of five blanks, not an empty string. A
// one-word name keeps two trailing blanks, as NameRule spells out.
static const pcb_case pcb_cases[] = {
    { "pcb_new/PCBOARD.SYS", 0, 0, "MARY ANN SMITH", "3", "9600", "19200",
      2, 42, 1, 1, 1, 0, 45, 5, 60, "09:15", "12:00", 0, 0, 1, 1, 0, 1 },
    { "pcb_node255/PCBOARD.SYS", 0, 0, "BOB  ", "300", "9600", "19200",
      1, 42, 1, 0, 0, 0, 45, 5, 60, "09:15", "12:00", 0, 0, 1, 1, 0, 1 },
    { "pcb_long/PCBOARD.SYS", 0, 0, "MARY  ", "12", "9600", "19200",
      2, 42, 1, 0, 1, 1, 45, 5, 60, "09:15", "12:00", 0, 0, 1, 1, 0, 1 },
    { "pcb_local/PCBOARD.SYS", 0, 0, "JOHN DOE ", "3", "Local", "38400",
      3, 42, 1, 1, 1, 0, 40, -3, 60, "09:15", "12:00", 0, 0, 1, 1, 0, 1 },
    { "pcb_event/PCBOARD.SYS", 0, 0, "EVE  ", "3", "Local", "19200",
      2, 42, 1, 1, 1, 0, 30, 5, 60, "09:15", "10:20", 1, 0, 1, 1, 0, 1 },
    { "pcb_old/PCBOARD.SYS", 0, 1, "JOHN Q PUBLIC", "     ", "2400", "",
      1, 17, 1, 1, 1, 0, 0, 7, 60, "10:00", "", 0, 0, 1, 0, 1, 0 },
    { "pcb_oldlocal/PCBOARD.SYS", 0, 1, "SYSOP  ", "     ", "Local", "",
      0, 17, 1, 0, 0, 0, 0, -2, 30, "09:50", "", 0, 0, 1, 0, 1, 0 },
    /* cut at 60 bytes: the older layout, with all it lacks absent */
    { "pcb_short/PCBOARD.SYS", 0, 1, "SHORT CUT ", "     ", "2400", "",
      1, 0, 0, 1, 1, 0, 0, 0, 0, "", "", 0, 0, 1, 0, 1, 0 },
    { "pcb_blank/PCBOARD.SYS", 2, 0, "", "     ", "", "",
      0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", 0, 0, 1, 0, 0, 0 },
};

TEST(DropPcboard, FixtureTable)
{
    for (const pcb_case &c : pcb_cases) {
        SCOPED_TRACE(c.fixture);
        fresh_record();
        // The reader holds the file open for the write-back, so it gets a copy and the fixture
        // stays as it is.
        std::string path = scratch_copy(own_fixture(c.fixture));
        // ASSERT leaves the whole test at the first wrong return code, so later rows do not run;
        // the EXPECTs below let the loop go on.
        ASSERT_EQ(door_read_pcboard(path.c_str()), c.rc);
        const caller_record &r = caller_info;
        EXPECT_EQ(r.drop_kind, pcboard_sys);
        // This holds for the blank file too: the size must be set even when the reader returns 2.
        EXPECT_EQ(r.drop_size, slurp(path).size());
        EXPECT_EQ(r.pcboard_old_layout, c.old_layout);
        expect_caller({ c.name, c.node, c.speed, c.dte, c.port, c.record, c.ecc, c.colour, c.ansi,
                        c.ansi_capable, c.minutes });
        EXPECT_EQ(r.time_credit, c.credit);
        EXPECT_EQ(r.time_allowed, c.allowed);
        EXPECT_STREQ(r.logon_time, c.logon);
        EXPECT_STREQ(r.event_time, c.event);
        EXPECT_EQ(r.event_active, c.active);
        EXPECT_EQ(r.event_slides, c.slides);
        EXPECT_EQ(local_display, c.display);
        EXPECT_EQ(printer_flag, c.printer);
        EXPECT_EQ(page_bell, c.bell);
        EXPECT_EQ(caller_alarm, c.alarm);
        // Seeking 0 bytes from the current position just reports it. After a good read the handle
        // must still be open and stand at the start of the file.
        if (c.rc == 0)
            EXPECT_EQ(pc_dos_seek(r.drop_handle, 0, PC_SEEK_CUR), 0);
    }
}

/* A 128-byte newer-layout image with the 25-byte name field given. */
static std::vector<unsigned char> newer_with_name(const char *field)
{
    // The field covers offsets 84 to 108. Blanking it first pads a short name and removes the
    // fixture's own; field must not exceed 25 characters or it would run into the bytes behind,
    // with the node at 111.
    std::vector<unsigned char> v = slurp(own_fixture("pcb_new/PCBOARD.SYS"));
    memset(&v[84], ' ', 25);
    memcpy(&v[84], field, strlen(field));
    return v;
}

// The first three blank-separated words are joined with two blanks, and a missing word counts as
// empty: "MARY" gives "MARY" + " " + "" + " " + "", hence two trailing blanks. Leading or double
// blanks yield empty words as well. The rows that fill 24 or 25 characters come back without an
// added blank.
TEST(DropPcboard, NameRule)
{
    struct { const char *field, *want; } cases[] = {
        { "MARY ANN SMITH JONES", "MARY ANN SMITH" },
        { "JOHN DOE", "JOHN DOE " },
        { "MARY", "MARY  " },
        { "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY" },
        { "ABCDEFGHIJKLMNOPQRSTUVWX ", "ABCDEFGHIJKLMNOPQRSTUVWX" },
        { "ABCDEFGHIJ KLMNOPQRSTUVW ", "ABCDEFGHIJ KLMNOPQRSTUVW" },
        { "A  B", "A  B" },
        { "  X", "  X" },
        { "", "  " },
    };
    std::string dir = scratch_dir();
    for (auto &c : cases) {
        SCOPED_TRACE(c.field);
        fresh_record();
        std::string path = dir + "/PCBOARD.SYS";
        spill(path, newer_with_name(c.field));
        // Even the empty name must return 0, because the blank check looks at the other name
        // field, at offsets 9 to 28, which newer_with_name() leaves alone.
        ASSERT_EQ(door_read_pcboard(path.c_str()), 0);
        EXPECT_STREQ(caller_info.user_name, c.want);
    }
}

// Offset 111 gives the node in a 128-byte file unless it holds 255, which sends the reader to the
// last two bytes. The 65535 row shows that these are read as unsigned.
TEST(DropPcboard, NodeFromOffset111OrTheLastTwoBytes)
{
    struct { uint8_t node; size_t extra; uint16_t tail; const char *want; } cases[] = {
        { 3, 0, 0, "3" },
        { 0, 0, 0, "0" },
        { 254, 0, 0, "254" },
        { 255, 0, 0xFFFF, "65535" },    /* 128 bytes: the last two are 126, 127 */
        { 7, 2, 9, "9" },               /* longer: the tail wins over offset 111 */
        { 255, 40, 1234, "1234" },
    };
    std::string dir = scratch_dir();
    for (auto &c : cases) {
        fresh_record();
        std::vector<unsigned char> v = slurp(own_fixture("pcb_new/PCBOARD.SYS"));
        v[111] = c.node;
        // Resize before storing the tail, since its place depends on the final length. With 40
        // extra bytes the file has 168, and 1234 = 0x04D2 goes in as D2 at 166 and 04 at 167.
        v.resize(128 + c.extra, ' ');
        v[v.size() - 2] = (unsigned char)c.tail;
        v[v.size() - 1] = (unsigned char)(c.tail >> 8);
        std::string path = dir + "/PCBOARD.SYS";
        spill(path, v);
        ASSERT_EQ(door_read_pcboard(path.c_str()), 0);
        EXPECT_STREQ(caller_info.node_text, c.want) << (int)c.node << " +" << c.extra;
    }
}

TEST(DropPcboard, GraphicsBytes)
{
    /* colour -1: left as it was */
    struct { int old; uint16_t off; const char *bytes; int16_t colour, ansi; } cases[] = {
        { 0, 11, "Y", 1, 1 },
        { 0, 11, "N", 0, 0 },
        { 0, 11, "7", -1, 0 },
        { 1, 56, "-1", 1, 1 },
        { 1, 56, " 0", 0, 0 },
        { 1, 56, "7\0", -1, 0 },         /* digit 7 and NUL */
        { 1, 56, "7 ", 1, 1 },           /* 7 and a blank: the low bit of '7' */
    };
    std::string dir = scratch_dir();
    for (auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        fresh_record();
        // A value the reader does not store, so a flag left alone can be told from one set to 0.
        colour_flag = -1;
        std::vector<unsigned char> v =
            slurp(own_fixture(c.old ? "pcb_old/PCBOARD.SYS" : "pcb_new/PCBOARD.SYS"));
        // The newer layout has one byte here and the older one two. strlen() would not do for the
        // count, as one of the cases contains a NUL.
        memcpy(&v[c.off], c.bytes, c.off == 11 ? 1 : 2);
        std::string path = dir + "/PCBOARD.SYS";
        spill(path, v);
        ASSERT_EQ(door_read_pcboard(path.c_str()), 0);
        EXPECT_EQ(colour_flag, c.colour);
        EXPECT_EQ(ansi_flag, c.ansi);
    }
}

TEST(DropPcboard, OpenFailures)
{
    fresh_record();
    std::string dir = scratch_dir();
    // A missing file and one locked by another program give the same code, 1.
    EXPECT_EQ(door_read_pcboard((dir + "/PCBOARD.SYS").c_str()), 1);

    std::string path = scratch_copy(own_fixture("pcb_new/PCBOARD.SYS"));
    // This handle denies nothing to others, yet the reader must still fail, because it asks for
    // the file with all sharing denied.
    int16_t other = pc_dos_open(path.c_str(), PC_READ | PC_DENY_NONE);
    ASSERT_GE(other, 0);
    EXPECT_EQ(door_read_pcboard(path.c_str()), 1);  /* held open by another program */
    pc_dos_close(other);
    EXPECT_EQ(door_read_pcboard(path.c_str()), 0);
    EXPECT_LT(pc_dos_open(path.c_str(), PC_READ | PC_DENY_NONE), 0);  /* and we deny all */
}

/* Every length from 0 to 160 bytes of both layouts: the reader keeps to
 * the bytes it has and the write-back gives the same bytes, no more, no less. */
TEST(DropPcboard, EveryCutLengthReadsAndWritesBackUnchanged)
{
    std::string dir = scratch_dir();
    for (const char *fx : { "pcb_long/PCBOARD.SYS", "pcb_old/PCBOARD.SYS" }) {
        std::vector<unsigned char> full = slurp(own_fixture(fx));
        // The filler takes both images past their real length, so the longer cuts end in bytes
        // that are neither blank nor zero.
        full.resize(160, 'Z');
        for (size_t n = 0; n <= full.size(); n++) {
            SCOPED_TRACE(std::string(fx) + " cut at " + std::to_string(n));
            fresh_record();
            std::vector<unsigned char> v(full.begin(), full.begin() + n);
            std::string path = dir + "/PCBOARD.SYS";
            spill(path, v);
            // Works out the expected result from the bytes present. At n = 9 or less the loop sees
            // nothing of the field and blank stays 1, so a file too short for a name must return 2
            // like a blank one.
            int16_t blank = 1;
            for (size_t i = 9; i < 29 && i < n; i++)
                blank &= v[i] == ' ';
            int16_t rc = door_read_pcboard(path.c_str());
            EXPECT_EQ(rc, blank ? 2 : 0);
            EXPECT_LE(strlen(caller_info.user_name), 25u);
            if (rc)
                continue;
            // The colon at offset 114 marks the newer layout, so a file needs at least 115 bytes
            // to count as one; shorter cuts of the newer fixture read as the older layout.
            EXPECT_EQ(caller_info.pcboard_old_layout, n > 114 && v[114] == ':' ? 0 : 1);
            // The write-back stores credit_at_entry + time_credit. Moving the whole credit into
            // the first and clearing the second keeps the sum, so the file must not change.
            caller_info.credit_at_entry = caller_info.time_credit;  /* the start-up's set-aside */
            caller_info.time_credit = 0;
            door_write_back();
            // Comparing whole files also catches a change of length. The older layout cut at 120
            // bytes holds just the low byte of the credit at 119, and the write-back must not add
            // the high one.
            EXPECT_EQ(slurp(path), v);
        }
    }
}

TEST(DropPcboard, WriteBackStoresCreditOnlyWhereTheLayoutSays)
{
    // at is the offset of the credit's low byte; the high byte follows it.
    struct { const char *fx; uint16_t at; } cases[] = {
        { "pcb_new/PCBOARD.SYS", 78 },
        { "pcb_old/PCBOARD.SYS", 119 },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.fx);
        fresh_record();
        std::string path = scratch_copy(own_fixture(c.fx));
        std::vector<unsigned char> want = slurp(path);
        ASSERT_EQ(door_read_pcboard(path.c_str()), 0);
        caller_info.credit_at_entry = 300;
        caller_info.time_credit = -1;   /* -1 + 300 = 299 = 0x012B */
        door_write_back();
        // The write-back also clears the running credit once it has been stored.
        EXPECT_EQ(caller_info.time_credit, 0);
        want[c.at] = 0x2B;
        want[c.at + 1] = 0x01;
        // The expected image differs from the original in those two bytes alone, so a stray write
        // anywhere else fails here.
        EXPECT_EQ(slurp(path), want);
    }
}

TEST(DropPcboard, WriteBackLeavesLineBasedFilesAlone)
{
    fresh_record();
    std::string path = scratch_copy(own_fixture("generic/GENERIC.SYS"));
    std::vector<unsigned char> want = slurp(path);
    // door_read_lines() is given just a path and takes the kind from caller_info, so this must
    // come after fresh_record() and before the read.
    caller_info.drop_kind = generic_sys;
    ASSERT_EQ(door_read_lines(path.c_str()), 0);
    door_write_back();
    EXPECT_EQ(slurp(path), want);
    // The line reader keeps no image of the file, and the write-back must cope with the null
    // pointer.
    EXPECT_EQ(caller_info.drop_image, nullptr);
}
