/* drop_call_test.cc -- whole local calls from the other drop files: the status
 * line of each kind, the event cut, the older layout's minutes and the
 * PCBoard file on disk at the end. */
#include <gtest/gtest.h>
#include <string.h>
#include "drop_fixture.h"
#include "door/door.h"
#include "door/caller/caller.h"
#include "pc/pc.h"
#include "pc/sim/sim.h"

// Plays whole calls from door_open to door_close on scratch copies of drop-file fixtures, and
// judges them by the simulated screen, the caller record and the bytes left on disk. open_call
// sets the clock before opening, because the granted minutes and the event cut are worked out from
// the time during door_open. Tests that go on then press keys, step the clock and poll with
// door_inkey before closing. The path it returns lets them compare the copy with the fixture it
// came from.
static std::string row(int r)
{
    char buf[81];
    sim_screen_row(r, buf);
    return buf;
}

// Searches again from one character past each hit, so repeats within a row count too. A text
// broken across two rows is not found.
static int count_on_screen(const char *text)
{
    int n = 0;
    for (int r = 0; r < 25; r++)
        for (std::string s = row(r); s.find(text) != std::string::npos; s = s.substr(s.find(text) + 1))
            n++;
    return n;
}

/* Starts a local call from a scratch copy of the fixture at the given time. */
static std::string open_call(const char *fixture, const char *clock = "2026-12-18T10:00:00")
{
    // The machine is reset first and the clock set next, so that door_open sees the wanted time.
    sim_reset();
    sim_clock_manual(1);
    sim_clock_set(clock);
    std::string path = scratch_copy(own_fixture(fixture));
    // door_open takes a writable path and the door layer upper-cases it, so it gets its own
    // buffer; the caller gets the spelling that exists on disk.
    char arg[256];
    snprintf(arg, sizeof arg, "%s", path.c_str());
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(door_open(arg, 0), 0) << fixture;
    return path;
}

struct status_case {
    const char *fixture;
    const char *line24;         /* from column 1 */
    uint8_t node_attr;
    bool sec;
    const char *flags;          /* shown on line 25, "" for none */
};

// The two rows without a node number begin with blanks and expect 0x70 there; the three with a
// number expect 0x0B.
static const status_case status_cases[] = {
    { "pcb_local/PCBOARD.SYS", "3 (Local) JOHN DOE ", 0x0B, false, "(A)(P)" },
    { "pcb_oldlocal/PCBOARD.SYS", "      (Local) SYSOP  ", 0x70, false, "(B)" },
    { "callinfo_local/CALLINFO.BBS", "7 (Local) ANNA LEE - SPRINGFIELD", 0x0B, true, "" },
    { "dorinfo_local/DORINFO2.DEF", "2 (Local) JANE DOE - GOTHAM", 0x0B, true, "" },
    { "generic/GENERIC.SYS", "      ", 0x70, false, "" },
};

/* One call per test process: the door layer's state starts fresh each time. */
class DropStatus : public testing::TestWithParam<status_case> {};

TEST_P(DropStatus, LineOfTheKind)
{
    const status_case &c = GetParam();
    open_call(c.fixture);
    std::string l24 = row(23), l25 = row(24);
    EXPECT_EQ(l24.substr(0, strlen(c.line24)), c.line24) << l24;
    EXPECT_EQ(sim_screen_attr(23, 0), c.node_attr);
    EXPECT_EQ(l24.substr(68, 5), "10:00") << l24;
    EXPECT_EQ(l25.find("Sec=") != std::string::npos, c.sec) << l25;
    if (c.sec)
        EXPECT_NE(l25.find("Sec=" + std::string(caller_info.security_text)), std::string::npos);
    // Each flag is tested for absence as well as presence; the search for the whole string below
    // adds that they stand side by side in order.
    for (const char *f : { "(A)", "(B)", "(P)" })
        EXPECT_EQ(l25.find(f) != std::string::npos, strstr(c.flags, f) != nullptr) << f << " " << l25;
    if (*c.flags)
        EXPECT_NE(l25.find(c.flags), std::string::npos) << l25;
    // Six blanks also begin the line of the older PCBoard layout, where "(Local)" follows, so the
    // missing bracket is what tells this kind apart.
    if (strstr(c.fixture, "GENERIC"))
        EXPECT_EQ(l24.find('('), std::string::npos) << l24;
    door_close();
}

INSTANTIATE_TEST_SUITE_P(Kinds, DropStatus, testing::ValuesIn(status_cases),
    [](const testing::TestParamInfo<status_case> &i) {
        // Test names may hold only letters, digits and underscores, so the folder part alone is
        // used: "pcb_local" from "pcb_local/PCBOARD.SYS".
        std::string n = i.param.fixture;
        return n.substr(0, n.find('/'));
    });

TEST(DropCall, EventThatMayNotSlideCutsTheMinutesOnce)
{
    open_call("pcb_event/PCBOARD.SYS");
    EXPECT_EQ(caller_info.minutes_granted, 20);     /* 30 granted, event at 10:20 */
    EXPECT_EQ(count_on_screen(door_texts[1]), 1);
    // Further polls must not bring the notice up again.
    for (int i = 0; i < 3; i++)
        door_inkey();
    EXPECT_EQ(count_on_screen(door_texts[1]), 1);
    door_close();
}

TEST(DropCall, EventThatMaySlideCutsNothing)
{
    open_call("pcb_slide/PCBOARD.SYS");
    EXPECT_EQ(caller_info.minutes_granted, 30);
    EXPECT_EQ(count_on_screen(door_texts[1]), 0);
    door_close();
}

TEST(DropCall, EventEarlierInTheDayIsTomorrows)
{
    // At 10:30 the 10:20 event is 23 hours 50 minutes off, or 1430 minutes, far beyond the 30
    // granted.
    open_call("pcb_event/PCBOARD.SYS", "2026-12-18T10:30:00");
    EXPECT_EQ(caller_info.minutes_granted, 30);
    door_close();
}

/* 1830 seconds allowed: 30 minutes, logon 09:50 */
struct old_time_case { const char *clock; int16_t want; };

class DropOldLayoutTime : public testing::TestWithParam<old_time_case> {};

TEST_P(DropOldLayoutTime, MinutesFromTimeAllowedAndLogon)
{
    open_call("pcb_oldlocal/PCBOARD.SYS", GetParam().clock);
    // The minutes since logon come off the 30: at 10:00 ten are gone and 20 stay, at 10:20:59 none
    // stay. At 09:49 the result is -1409, and door_open still returns 0.
    EXPECT_EQ(caller_info.minutes_granted, GetParam().want);
    door_close();
}

INSTANTIATE_TEST_SUITE_P(Clock, DropOldLayoutTime, testing::Values(
    old_time_case{ "2026-12-18T10:00:00", 20 },
    old_time_case{ "2026-12-18T10:20:59", 0 },
    old_time_case{ "2026-12-18T09:50:00", 30 },
    old_time_case{ "2026-12-18T09:49:00", 30 - 1439 }),    /* logon "after" now: across midnight */
    [](const testing::TestParamInfo<old_time_case> &i) {
        // Cuts the 11 characters of date and "T" and leaves out the colons: 10:20:59 becomes
        // "at_102059".
        std::string t = std::string(i.param.clock).substr(11);
        return "at_" + t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 2);
    });

/* Time allowed beyond 32767 seconds (546 minutes), or far below zero, is
 * held at the limit of the minutes, never taken as 0 or wrapped. */
TEST(DropCall, OldLayoutLargeTimeAllowed)
{
    // The limit is applied before the ten minutes since logon come off: 2^31 s is over 35 million
    // minutes, held at 32767, which gives 32757. On the negative side, taking ten from -32768 must
    // not wrap round to a positive number.
    struct { uint8_t mbf[4]; int16_t want; } cases[] = {
        { { 0x00, 0xA0, 0x0C, 0x90 }, 600 - 10 },       /* 36000 s, logon 09:50, now 10:00 */
        { { 0x00, 0x00, 0x00, 0xA0 }, 32767 - 10 },     /* 2^31 s */
        { { 0x00, 0x00, 0x80, 0x98 }, -32768 },         /* -2^23 s: sent back at once */
    };
    for (auto &k : cases) {
        // The steps of open_call are repeated here because the file has to be changed between the
        // copying and door_open.
        sim_reset();
        sim_clock_manual(1);
        sim_clock_set("2026-12-18T10:00:00");
        std::string path = scratch_copy(own_fixture("pcb_oldlocal/PCBOARD.SYS"));
        std::vector<unsigned char> image = slurp(path);
        // Bytes 76 to 79 hold the time allowed in the older layout; the rest of the fixture stays
        // as it is.
        memcpy(&image[76], k.mbf, 4);
        spill(path, image);
        char arg[256];
        snprintf(arg, sizeof arg, "%s", path.c_str());
        ASSERT_EQ(door_open(arg, 0), 0);
        EXPECT_EQ(caller_info.minutes_granted, k.want);
        door_check_time();
        EXPECT_EQ(call_ending, k.want < 0);
        // Nothing in this loop calls fresh_caller, so the flag is put back by hand before the next
        // pass.
        call_ending = 0;
        door_close();
    }
}

TEST(DropCall, NewerLayoutFileOnDiskAfterTheCall)
{
    std::string path = open_call("pcb_local/PCBOARD.SYS");
    // The expected bytes come from the fixture in the tree, and the whole file is compared, so a
    // stray write at any offset fails the test.
    std::vector<unsigned char> want = slurp(own_fixture("pcb_local/PCBOARD.SYS"));
    sim_step_us(3ull * 60 * 1000000);               /* 10:03: 40 - 3 left */
    sim_key_push(0x3D00);                           /* F3: printer off */
    sim_key_push(0x3E00);                           /* F4: page bell on */
    for (int i = 0; i < 4; i++)
        door_inkey();
    door_close();
    // The flags are two-character texts, " 0" for off and "-1" for on: the printer at 2, the page
    // bell at 4.
    memcpy(&want[2], " 0-1", 4);
    want[109] = 37;
    want[110] = 0;
    EXPECT_EQ(slurp(path), want);                   /* credit -3 at 78 as it was */
}

TEST(DropCall, OlderLayoutFileOnDiskAfterTheCall)
{
    std::string path = open_call("pcb_oldlocal/PCBOARD.SYS");
    std::vector<unsigned char> want = slurp(own_fixture("pcb_oldlocal/PCBOARD.SYS"));
    sim_step_us(2ull * 60 * 1000000);
    sim_key_push(0x4100);                           /* F7: caller alarm on */
    for (int i = 0; i < 3; i++)
        door_inkey();
    door_close();
    // Only the caller alarm's two characters change; the two minutes used leave no mark in this
    // layout.
    memcpy(&want[6], "-1", 2);
    EXPECT_EQ(slurp(path), want);                   /* 109 untouched, credit -2 at 119 */
}

class DropUntouched : public testing::TestWithParam<const char *> {};

TEST_P(DropUntouched, LineBasedFileIsNeverWritten)
{
    std::string path = open_call(GetParam());
    sim_key_push(0x3D00);                           /* F3 changes only the flag */
    door_inkey();
    // A minute passes between the polls, so a write-back of the minutes would show as well as one
    // of the flag.
    sim_step_us(60ull * 1000000);
    door_inkey();
    door_close();
    EXPECT_EQ(slurp(path), slurp(own_fixture(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DropUntouched, testing::Values(
    "callinfo_local/CALLINFO.BBS", "dorinfo_local/DORINFO2.DEF", "generic/GENERIC.SYS"),
    [](const testing::TestParamInfo<const char *> &i) {
        std::string n = i.param;
        return n.substr(0, n.find('/'));
    });
