/* door_timer_test.cc -- the timer hook: idle warnings and the keyboard time-out,
 * the minute refresh, the beep's end; a local call never times out. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "door/comm/com.h"
#include "door/console/console.h"

struct idle_run {
    int beeps;                  /* speaker switched on */
    double first, second;       /* seconds of the first two beeps */
    double ended;               /* seconds when call_ending rose, or -1 */
};

/* Steps the machine 10 ms at a time for up to seconds, watching the speaker. */
static idle_run run_idle(double seconds)
{
    idle_run r = { 0, -1, -1, -1 };
    int was_on = 0;
    uint64_t t0 = sim_now_us();
    for (uint64_t t = 0; t < (uint64_t)(seconds * 1e6); t += 10000) {
        sim_step_us(10000);
        double now = (double)(sim_now_us() - t0) / 1e6;
        int on = sim_speaker_on();
        if (on && !was_on) {
            if (r.beeps == 0)
                r.first = now;
            else if (r.beeps == 1)
                r.second = now;
            r.beeps++;
        }
        was_on = on;
        if (call_ending && r.ended < 0)
            r.ended = now;
    }
    return r;
}

/* A call whose timer hook counts idle time: a local call with remote_off
 * forced off, so there is no port and no carrier to watch. */
static void idle_call(void)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    door_kbd_timeouts(3, 5);
    remote_off = 0;
}

TEST(DoorTimer, WarningsThenTimeout)
{
    idle_call();
    idle_run r = run_idle(320);
    const double minute = 59.0 * 19 / 18.2065;      /* one idle minute in seconds */
    EXPECT_EQ(r.beeps, 3);                          /* at 3, 4 and at the end */
    EXPECT_NEAR(r.first, 3 * minute, 0.5);
    EXPECT_NEAR(r.second, 4 * minute, 0.5);
    EXPECT_NEAR(r.ended, 5 * minute, 0.5);
    EXPECT_EQ(exit_reason, 2);
    EXPECT_EQ(tx_abort, 1);
    EXPECT_FALSE(sim_speaker_on());
    EXPECT_EQ(sim_speaker_divisor(), 400);
}

TEST(DoorTimer, KeysRestartTheIdleCount)
{
    idle_call();
    run_idle(150);
    ASSERT_EQ(sim_key_push(0x1E61), 0);     /* 'a' */
    EXPECT_EQ(door_inkey(), 'a');
    idle_run r = run_idle(200);
    EXPECT_EQ(r.beeps, 1);                  /* 3 minutes after the key */
    EXPECT_EQ(call_ending, 0);
}

TEST(DoorTimer, SysopKeyTakenStillRestartsTheIdleCount)
{
    idle_call();
    run_idle(150);
    ASSERT_EQ(sim_key_push(0x2300), 0);     /* Alt-H */
    EXPECT_EQ(door_inkey(), 0);
    EXPECT_EQ(idle_minutes, 0);
    EXPECT_EQ(idle_seconds, 0);
}

TEST(DoorTimer, QuietSpeakerStillEndsTheCall)
{
    idle_call();
    speaker_quiet = 1;
    idle_run r = run_idle(320);
    EXPECT_EQ(r.beeps, 0);
    EXPECT_EQ(exit_reason, 2);
    speaker_quiet = 0;
}

TEST(DoorTimer, LocalCallNeverTimesOut)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    door_kbd_timeouts(3, 5);
    idle_run r = run_idle(400);
    EXPECT_EQ(r.beeps, 0);
    EXPECT_EQ(call_ending, 0);
    EXPECT_EQ(exit_reason, 0);
}

TEST(DoorTimer, RefreshDueAboutOnceAMinute)
{
    door_machine();
    ASSERT_EQ(open_local_call(), 0);
    refresh_due = 0;
    run_idle(60);
    EXPECT_EQ(refresh_due, 0);
    run_idle(2.5);
    EXPECT_EQ(refresh_due, 1);
}

TEST(DoorTimer, BusyHookDoesNoWork)
{
    idle_call();
    timer_busy = 1;
    idle_run r = run_idle(320);
    EXPECT_EQ(r.ended, -1);
    timer_busy = 0;
}
