/* door_time_test.cc -- minutes used and left across midnight, expiry at the
 * minute boundaries, the event cut and the clock texts. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "door/caller/caller.h"

// Holds the simulated clock at chosen moments and checks the door layer's arithmetic in whole
// minutes: expiry, the cut before an event, the clock texts and the minutes stored in a drop-file
// image. A case starts with door_machine, which also empties the caller record, so grants and
// credits have to be set after it. door_start_clock fixes the start that used minutes are counted
// from, and moving the clock before door_check_time plays the passing of time.
static std::string at(const char *hhmmss)
{
    return std::string("2026-12-18T") + hhmmss;
}

TEST(DoorTime, ExpiryAtMinuteBoundaries)
{
    // Seconds are dropped before subtracting: from 10:00:30 to 10:05:59 is 5 minutes, so a grant
    // of 5 leaves 0 and the call goes on; at 10:06:00 it leaves -1 and the call ends.
    struct { const char *start; int16_t granted, credit; const char *when; int16_t ends; } cases[] = {
        { "10:00:30", 5, 0, "10:05:59", 0 },
        { "10:00:30", 5, 0, "10:06:00", 1 },
        { "10:00:59", 0, 0, "10:00:59", 0 },
        { "10:00:59", 0, 0, "10:01:00", 1 },
        { "10:00:00", -1, 0, "10:00:00", 1 },
        { "10:00:00", 0, 3, "10:03:59", 0 },     /* credit adds to the time left */
        { "10:00:00", 0, 3, "10:04:00", 1 },
        { "23:58:00", 10, 0, "00:05:00", 0 },    /* 7 used across midnight */
        { "23:58:00", 10, 0, "00:08:59", 0 },
        { "23:58:00", 10, 0, "00:09:00", 1 },
    };
    for (auto &k : cases) {
        door_machine(at(k.start).c_str());
        door_start_clock();
        caller_info.minutes_granted = k.granted;
        caller_info.time_credit = k.credit;
        door_check_time();
        EXPECT_EQ(call_ending, k.granted < 0) << k.start;
        // A first hour digit lower than the start's means the next day, as with 00:05 after 23:58.
        std::string when = (k.when[0] < k.start[0] ? "2026-12-19T" : "2026-12-18T") + std::string(k.when);
        ASSERT_EQ(sim_clock_set(when.c_str()), 0);
        door_check_time();
        EXPECT_EQ(call_ending, k.ends) << k.start << " " << k.granted << " at " << k.when;
        EXPECT_EQ(exit_reason, k.ends ? 4 : 0) << k.start << " at " << k.when;
    }
}

TEST(DoorTime, PollRunsTheExpiryTest)
{
    door_machine(at("10:00:30").c_str());
    door_start_clock();
    caller_info.minutes_granted = -1;
    // No door_check_time here: the key poll has to notice the negative minutes by itself.
    door_inkey();
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(exit_reason, 4);
}

TEST(DoorTime, EventCutOnlyForThePcboardFile)
{
    // The wait is counted forward from 10:00, so 10:20 is 20 minutes away and 09:00 is 23 hours,
    // or 1380 minutes: that cuts a grant of 1400 but not one of 30.
    struct { int16_t kind, active, slides, old; const char *event; int16_t granted, want; } cases[] = {
        { pcboard_sys, 1, 0, 0, "10:20", 30, 20 },
        { pcboard_sys, 1, 1, 0, "10:20", 30, 30 },      /* may slide */
        { pcboard_sys, 0, 0, 0, "10:20", 30, 30 },
        { pcboard_sys, 1, 0, 1, "10:20", 30, 30 },      /* older layout */
        { pcboard_sys, 1, 0, 0, "09:00", 30, 30 },      /* tomorrow's */
        { pcboard_sys, 1, 0, 0, "09:00", 1400, 1380 },  /* reaches into it */
        { door_sys, 1, 0, 0, "10:20", 30, 30 },
    };
    for (auto &k : cases) {
        door_machine(at("10:00:00").c_str());
        local_display = 1;
        caller_info.drop_kind = k.kind;
        caller_info.event_active = k.active;
        caller_info.event_slides = k.slides;
        caller_info.pcboard_old_layout = k.old;
        strcpy(caller_info.event_time, k.event);
        caller_info.minutes_granted = k.granted;
        caller_info.time_credit = 7;
        // Fixes where the notice comes out, since only one row is searched for it below.
        pc_video_set_cursor(0, 0);
        door_start_clock();
        door_event_cut();
        EXPECT_EQ(caller_info.minutes_granted, k.want) << k.event << " " << k.granted;
        EXPECT_EQ(caller_info.credit_at_entry, 7);
        EXPECT_EQ(caller_info.time_credit, 0);
        bool shown = screen_row(1).find("Time Adjusted due to event.") != std::string::npos;
        EXPECT_EQ(shown, k.want != k.granted) << k.event << " " << k.granted;
    }
}

TEST(DoorTime, ClockTexts)
{
    struct { const char *iso, *date, *time; } cases[] = {
        { "2026-01-02T03:04:05", "01/02/26", "03:04:05" },
        { "1999-12-31T23:59:59", "12/31/99", "23:59:59" },
        { "2000-07-04T00:00:00", "07/04/00", "00:00:00" },
    };
    for (auto &k : cases) {
        door_machine(k.iso);
        char d[9], t[9];
        door_date_text(d);
        door_time_text(t);
        EXPECT_STREQ(d, k.date);
        EXPECT_STREQ(t, k.time);
    }
    // 23 * 60 + 59 is 1439; in the next text the seconds do not count, so 1 * 60 + 2 is 62.
    EXPECT_EQ(door_clock_minutes("23:59"), 1439);
    EXPECT_EQ(door_clock_minutes("01:02:03"), 62);
    EXPECT_EQ(door_clock_minutes(""), 0);
}

TEST(DoorTime, MinutesLeftReachOnlyTheNewerLayoutImage)
{
    struct { int16_t kind, old, granted; uint8_t lo, hi; } cases[] = {
        { pcboard_sys, 0, 40, 37, 0 },          /* 3 minutes used */
        { pcboard_sys, 0, 1, 0xFE, 0xFF },      /* -2: stored as it is */
        { pcboard_sys, 1, 40, 0xAA, 0xAA },     /* older layout: untouched */
    };
    for (auto &k : cases) {
        door_machine(at("10:00:00").c_str());
        uint8_t image[128];
        // The filler shows which bytes were written: only 109 and 110, low byte first, may change,
        // so -2 (0xFFFE) reads FE FF.
        memset(image, 0xAA, sizeof image);
        caller_info.drop_kind = k.kind;
        caller_info.pcboard_old_layout = k.old;
        caller_info.drop_image = image;
        caller_info.drop_size = sizeof image;
        caller_info.minutes_granted = k.granted;
        door_start_clock();
        ASSERT_EQ(sim_clock_set(at("10:03:10").c_str()), 0);
        door_check_time();
        EXPECT_EQ(image[109], k.lo) << k.granted << " " << k.old;
        EXPECT_EQ(image[110], k.hi) << k.granted << " " << k.old;
        EXPECT_EQ(image[108], 0xAA);
        EXPECT_EQ(image[111], 0xAA);
        // The array ends with this pass, so the global record must not keep pointing at it.
        caller_info.drop_image = 0;
    }
}
