/* timer_test.cc -- the 8253's tick, the BIOS tick count and a timer hook through DOS. */
#include <gtest/gtest.h>
#include <time.h>
#include "pc/pc.h"
#include "pc/sim/sim.h"

TEST(Timer, ticks_follow_machine_time)
{
    sim_reset();
    sim_clock_manual(1);
    sim_step_us(1000000);
    EXPECT_EQ(sim_bios_ticks(), 18u);
    sim_step_us(59000000);
    EXPECT_EQ(sim_bios_ticks(), 1092u);     /* 60 s at 1193182 / 65536 Hz */
}

/* The tests start their manual clocks this way: a host that is slow to get
 * there must not have moved machine time. */
TEST(Timer, manual_clock_from_power_on_starts_at_zero)
{
    sim_reset();
    struct timespec pause = {0, 200000000};
    nanosleep(&pause, 0);
    sim_clock_manual(1);
    EXPECT_EQ(sim_now_us(), 0u);
    sim_step_us(1000000);
    EXPECT_EQ(sim_bios_ticks(), 18u);
}

static volatile int hook_ticks;
static pc_vector old_08;

static void count_tick(struct regs *r)
{
    hook_ticks++;
    pc_chain(old_08, r);
}

TEST(Timer, hook_through_dos_counts_until_removed)
{
    sim_reset();
    sim_clock_manual(1);
    hook_ticks = 0;
    old_08 = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(count_tick));
    EXPECT_EQ(pc_get_vector(0x08), pc_make_vector(count_tick));
    sim_step_us(10000000);
    EXPECT_EQ(hook_ticks, 182);
    EXPECT_EQ(sim_bios_ticks(), 182u);      /* passed on: the BIOS counted too */
    EXPECT_EQ(sim_pic_isr(0), 0);           /* and ended each interrupt */
    pc_set_vector(0x08, old_08);
    sim_step_us(10000000);
    EXPECT_EQ(hook_ticks, 182);
    EXPECT_EQ(sim_bios_ticks(), 364u);
}

TEST(Timer, delay_and_idle_move_a_manual_clock)
{
    sim_reset();
    sim_clock_manual(1);
    uint64_t start = sim_now_us();
    pc_delay_ms(550);
    EXPECT_EQ(sim_now_us() - start, 550000u);
    EXPECT_EQ(sim_bios_ticks(), 10u);
    pc_idle();                              /* to the next tick, no further */
    EXPECT_EQ(sim_bios_ticks(), 11u);
    EXPECT_LT(sim_now_us() - start, 550000u + 55000u);
}

/* A device that always has something due right now. */
static int busy_runs;
static uint64_t busy_next(void) { return sim_now_us(); }
static void busy_run(uint64_t) { busy_runs++; }

TEST(Timer, idle_moves_on_past_events_due_at_once)
{
    sim_reset();
    sim_clock_manual(1);
    sim_device_add(busy_next, busy_run);
    for (int i = 0; i < 3; i++)
        pc_idle();
    EXPECT_EQ(sim_bios_ticks(), 3u);
    EXPECT_GT(busy_runs, 0);
}

/* The idle is the main program's: in a hardware interrupt's handler it
 * returns at once, on a running clock without a host sleep. */
static uint64_t idle_host_us;
static volatile int idle_ticks;

static void idle_in_tick(struct regs *r)
{
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    for (int i = 0; i < 100; i++)     /* a host sleep is at least 2 ms each */
        pc_idle();
    clock_gettime(CLOCK_MONOTONIC, &b);
    idle_host_us += (uint64_t)((b.tv_sec - a.tv_sec) * 1000000 + (b.tv_nsec - a.tv_nsec) / 1000);
    idle_ticks++;
    pc_chain(old_08, r);
}

TEST(Timer, idle_inside_a_hardware_handler_returns_at_once)
{
    sim_reset();
    old_08 = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(idle_in_tick));
    while (idle_ticks < 3)
        pc_idle();
    pc_set_vector(0x08, old_08);
    EXPECT_LT(idle_host_us, 100000u) << "three hundred idles in the handler slept";
    EXPECT_EQ(sim_pic_isr(0), 0);
}

/* A machine that fell behind its clock (the host busy elsewhere, a fast
 * rate, a long cli) makes up none of the ticks it missed after the fact:
 * as on a PC whose timer request waited, one is taken late and the rest
 * are lost.  A hook that leaves its work while busy (a host's around the
 * program it runs) sees no tick of the busy time once it works again,
 * and the clock ticks on as it falls due. */
static int busy;
static volatile int ticks_busy, ticks_free;

static void busy_count(struct regs *r)
{
    if (busy)
        ticks_busy++;
    else
        ticks_free++;
    pc_chain(old_08, r);
}

TEST(Timer, ticks_missed_while_behind_are_not_made_up_later)
{
    sim_reset();
    old_08 = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(busy_count));
    busy = 1;
    ticks_busy = ticks_free = 0;
    pc_delay_ms(200);
    EXPECT_GE(ticks_busy, 2) << "ticks as they fall due";
    uint64_t before = sim_now_us();
    struct timespec behind = {1, 0};
    nanosleep(&behind, 0);
    busy = 0;
    pc_delay_ms(100);
    EXPECT_LE(ticks_free, 5) << "the second the machine was behind came in a burst";
    EXPECT_GE(sim_now_us() - before, 1100000u) << "machine time follows the host's";
    ticks_free = 0;
    pc_delay_ms(500);
    EXPECT_GE(ticks_free, 7);
    EXPECT_LE(ticks_free, 11);
    pc_set_vector(0x08, old_08);
}
