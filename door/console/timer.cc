/* timer.cc -- the timer hook: idle count and its warnings, the minute
 * refresh, the carrier step and the end of a beep. */
#include "door/door.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "pc/pc.h"

volatile int16_t refresh_due;
volatile int16_t timer_busy;
volatile uint8_t idle_minutes, idle_seconds, clock_seconds;
volatile uint8_t warn_minutes, hangup_minutes;
volatile uint16_t tick_count;
volatile int16_t beep_active, beep_ticks = 4;

static void idle_minute(void)
{
    if (idle_minutes < warn_minutes)
        return;
    if (idle_minutes == hangup_minutes) {
        tx_abort = 1;
        exit_reason = door_exit_keyboard;
        door_beep();
        call_ending = 1;
    } else {
        door_beep();
    }
}

static void count_second(int16_t idle)
{
    if (++clock_seconds >= 59) {
        clock_seconds = 0;
        refresh_due = 1;
    }
    if (!idle)
        return;
    if (++idle_seconds >= 59) {
        idle_seconds = 0;
        idle_minutes++;
        idle_minute();
    }
}

void door_timer_hook(struct regs *r)
{
    if (timer_busy) {
        pc_chain(port_config.saved_08, r);
        return;
    }
    timer_busy = 1;
    pc_sti();

    /* With no caller on the line (a local call, or the carrier gone) there
     * is no idle count and no carrier watch; the clock still counts. */
    int16_t caller = remote_off != 1;
    int16_t ended = 0;
    if (caller) {
        com_tx_watch();
        ended = com_carrier_watch();
    }
    if (!ended && ++tick_count > 18) {
        tick_count = 0;
        count_second(caller);
    }

    if (beep_active && --beep_ticks <= 0) {
        beep_ticks = 4;
        beep_active = 0;
        speaker_off();
    }
    timer_busy = 0;
    pc_chain(port_config.saved_08, r);
}
