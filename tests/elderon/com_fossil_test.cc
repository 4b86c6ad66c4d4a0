/* com_fossil_test.cc -- the stand-in FOSSIL as drivers are (a finite buffer at
 * the line's rate, calls that wait, functions some leave out), and the
 * door's FOSSIL path against it: no look-ahead, no second entry from the
 * timer, a close that waits while the output moves. */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include "door_util.h"
#include "com_util.h"
#include "door/console/console.h"

namespace {

const uint64_t CHAR_2400_US = 4167;     /* 10 bits at 2400 bit/s */

/* COM1's line at bps, owned by the stand-in FOSSIL with these switches. */
void fossil_machine(const char *bps, const char *opts)
{
    com_machine();
    setenv("PC_COM1_BPS", bps, 1);
    ASSERT_EQ(uart_wire(1, "test"), 0);
    unsetenv("PC_COM1_BPS");
    ASSERT_EQ(sim_int14_install(SIM_INT14_FOSSIL, 1, 0), 0);
    ASSERT_EQ(sim_int14_options(opts), 0) << opts;
    port_config = port_settings();
    port_config.fossil_open_function = 0x1C00;
}

struct regs fossil(uint16_t ax)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ax = ax;
    r.dx = 0;                   /* COM1 */
    pc_int14(&r);
    return r;
}

TEST(SimFossil, OutputBufferIsFiniteAndDrainsAtTheLineRate)
{
    fossil_machine("2400", "tx=1000");
    fossil(0x1C00);
    for (int i = 0; i < 1000; i++)
        fossil((uint16_t)(0x0100 | 'a'));
    EXPECT_EQ(fossil(0x0300).ah & 0x60, 0) << "full: no room, not empty";
    uint64_t t0 = sim_now_us();
    fossil(0x0100 | 'b');
    uint64_t took = sim_now_us() - t0;
    EXPECT_GE(took, CHAR_2400_US - 100) << "a send into a full buffer waits a character";
    EXPECT_LE(took, CHAR_2400_US + 1000);
    sim_step_us(1000000);
    int sent = (int)line_take().size();
    EXPECT_NEAR(sent, 241, 2) << "240 bytes a second at 2400 bit/s";
    EXPECT_EQ(fossil(0x0300).ah & 0x60, 0x20) << "room again, not yet empty";
    struct regs r;
    memset(&r, 0, sizeof r);
    uint8_t info[19] = {};
    r.ax = 0x1B00;
    pc_int14_buf(&r, info, sizeof info);
    EXPECT_EQ(r.ax, 19);
    EXPECT_EQ(info[12] | info[13] << 8, 1000) << "buffer size";
    EXPECT_EQ(info[14] | info[15] << 8, 1000 - sim_int14_tx_waiting()) << "free count";
    sim_step_us(4000000);
    EXPECT_EQ(fossil(0x0300).ah & 0x60, 0x60) << "all sent";
    EXPECT_EQ(sent + (int)line_take().size(), 1001);
}

TEST(SimFossil, FlushWaitsAndDeinitDropsWhatIsLeft)
{
    for (int no_flush : { 0, 1 }) {
        fossil_machine("2400", no_flush ? "noflush" : "");
        fossil(0x1C00);
        for (int i = 0; i < 100; i++)
            fossil((uint16_t)(0x0100 | 'x'));
        uint64_t t0 = sim_now_us();
        fossil(0x0800);
        uint64_t took = sim_now_us() - t0;
        if (no_flush) {
            EXPECT_LT(took, 1000u) << "08h returns at once";
            EXPECT_EQ(sim_int14_tx_waiting(), 100);
            fossil(0x1D00);
            EXPECT_EQ(sim_int14_purged(), 100u) << "de-init throws the buffer away";
            sim_step_us(1000000);
            EXPECT_EQ(line_take(), "");
        } else {
            EXPECT_NEAR((double)took, 100.0 * CHAR_2400_US, 2 * CHAR_2400_US);
            EXPECT_EQ(line_take(), std::string(100, 'x'));
        }
    }
}

/* Without 0Ch the call comes back as it went in (0C00h), with or without a
 * byte waiting; with it, FFFFh or the byte. */
TEST(SimFossil, LookAheadCanBeMissing)
{
    for (int no_peek : { 0, 1 }) {
        fossil_machine("19200", no_peek ? "nopeek" : "");
        EXPECT_EQ(fossil(0x0C00).ax, no_peek ? 0x0C00 : 0xFFFF);
        sim_line_send(1, "k", 1);
        sim_step_us(1000);                      // one character at the line's rate
        EXPECT_EQ(fossil(0x0C00).ax, no_peek ? 0x0C00 : 'k');
        EXPECT_EQ(fossil(0x0300).ah & 0x01, 1) << "data ready in the status";
        EXPECT_EQ(fossil(0x0200).ax, 'k');
    }
}

/* The receive waits for a byte with interrupts on, so the timer runs
 * inside it, and a timer handler that calls int 14h enters the driver a
 * second time. */
int timer_calls;
pc_vector old_timer;

void calling_timer(struct regs *r)
{
    timer_calls++;
    fossil(0x0300);
    pc_chain(old_timer, r);
}

TEST(SimFossil, ReceiveWaitsWithTheTimerRunning)
{
    fossil_machine("19200", "");
    timer_calls = 0;
    old_timer = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(calling_timer));
    uint64_t t0 = sim_now_us();
    struct regs r = fossil(0x0200);
    EXPECT_EQ(r.ah & 0x80, 0x80) << "nothing came: given up (a manual clock only)";
    EXPECT_GE(sim_now_us() - t0, 60000000u);
    EXPECT_GT(timer_calls, 1000);
    EXPECT_EQ(sim_int14_nested(), (uint32_t)timer_calls) << "each tick entered the driver again";
    pc_set_vector(0x08, old_timer);
}

/* The receive buffer is finite: what the caller sends beyond it, before
 * the program reads, is dropped.  A call from the timer while the main
 * line's call waits inside the driver gives up, and the driver then hangs
 * the machine for two seconds with interrupts off: the ticks of that time
 * are lost. */
TEST(SimFossil, ReceiveBufferIsFiniteAndASecondEntryStalls)
{
    fossil_machine("19200", "rx=64");
    std::string sent = pattern(100);
    sim_line_send(1, sent.data(), (int)sent.size());
    sim_step_us(100 * 521 + 1000);
    std::string got;
    while (fossil(0x0300).ah & 0x01)
        got += (char)fossil(0x0200).al;
    EXPECT_EQ(got, sent.substr(0, 64));
    EXPECT_EQ(sim_int14_rx_dropped(), 36u);

    fossil_machine("110", "tx=1");
    fossil(0x0141);
    timer_calls = 0;
    old_timer = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(calling_timer));
    uint64_t t0 = sim_now_us();
    uint32_t ticks0 = sim_bios_ticks();
    fossil(0x0142);                             // waits a character time, about 91 ms
    pc_set_vector(0x08, old_timer);
    EXPECT_EQ(sim_int14_nested(), 1u) << "the tick inside the call";
    EXPECT_GE(sim_now_us() - t0, 2000000u) << "the machine hung after the call";
    EXPECT_LT(sim_bios_ticks() - ticks0, 5u) << "and its ticks were lost";
}

/* A program run from the door speaks on the same line through the same
 * resident driver: its bytes come after what the driver still held. */
TEST(SimFossil, ProgramRunSpeaksAfterTheBufferedOutput)
{
    com_machine();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    char wiring[32];
    snprintf(wiring, sizeof wiring, "fd:%d", sv[0]);
    setenv("PC_COM1_BPS", "2400", 1);
    ASSERT_EQ(uart_wire(1, wiring), 0);
    unsetenv("PC_COM1_BPS");
    ASSERT_EQ(sim_int14_install(SIM_INT14_FOSSIL, 1, 0), 0);
    std::string dir = scratch_dir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    FILE *f = fopen("module", "w");
    ASSERT_TRUE(f);
    fputs("#!/usr/bin/env python3\nimport os\n"
          "os.write(int(os.environ['PC_COM1'][3:].split(',')[0]), b'child')\n", f);
    fclose(f);
    chmod("module", 0755);
    setenv("PC_PROGRAMS", dir.c_str(), 1);
    fossil(0x1C00);
    for (const char *p = "parent "; *p; p++)
        fossil((uint16_t)(0x0100 | (uint8_t)*p));
    EXPECT_EQ(pc_dos_exec("MODULE.EXE", ""), 0);
    unsetenv("PC_PROGRAMS");
    char got[64];
    ssize_t n = recv(sv[1], got, sizeof got, MSG_DONTWAIT);
    EXPECT_EQ(std::string(got, n > 0 ? (size_t)n : 0), "parent child");
    sim_shutdown();
    close(sv[1]);
}

TEST(SimFossil, WiringTakesItsSwitches)
{
    struct { const char *wiring; int ok; } cases[] = {
        { "fossil:COM1", 0 }, { "fossil:COM1,tx=4000,nopeek,noflush", 0 },
        { "fossil:COM1,tx=0", -1 }, { "fossil:COM1,tx=99999", -1 }, { "fossil:COM1,peek", -1 },
        { "fossil:COM1,", 0 }, { "fossil:COM12", -1 }, { "digi:COM1,nopeek", -1 },
        { "digi:COM1", 0 },
    };
    for (auto &c : cases) {
        com_machine();
        EXPECT_EQ(int14_attach(c.wiring), c.ok) << c.wiring;
    }
}

/* ---- the door's FOSSIL path ---- */

/* A key wait polls and never blocks: with a driver that lacks 0Ch the
 * door asks the status's data-ready bit, so nothing waits in 02h, the
 * sysop's F8 is seen on the next poll, and the caller's byte arrives. */
TEST(ComFossil, KeyWaitStaysLiveWithoutLookAhead)
{
    for (const char *opts : { "", "nopeek", "nopeek,noflush" }) {
        door_machine();
        port_config = port_settings();
        port_config.fossil_open_function = 0x1C00;
        ASSERT_EQ(uart_wire(1, "test"), 0);
        ASSERT_EQ(sim_int14_install(SIM_INT14_FOSSIL, 1, 0), 0);
        ASSERT_EQ(sim_int14_options(opts), 0);
        ASSERT_EQ(open_remote_call("PORT:F:1"), 0);
        uint64_t t0 = sim_now_us();
        for (int i = 0; i < 40; i++) {
            EXPECT_EQ(door_inkey(), 0) << opts;
            sim_step_us(55000);
        }
        EXPECT_LT(sim_now_us() - t0, 40 * 55000u + 100000u) << opts << ": no poll waited";
        sim_line_send(1, "w", 1);
        sim_step_us(1000);                      // one character at the line's rate
        EXPECT_EQ(door_inkey(), 'w') << opts;
        EXPECT_EQ(com_rx_count(), 0) << opts;
        ASSERT_EQ(sim_key_push(0x4200), 0);
        door_inkey();
        EXPECT_EQ(call_ending, 1) << opts;
        EXPECT_EQ(exit_reason, 3) << opts;
        EXPECT_EQ(sim_int14_nested(), 0u) << opts;
    }
}

/* The main line inside a driver call that waits (02h here, 01h for a
 * modem command into a full buffer): the timer's carrier sample leaves the
 * driver alone on those ticks and samples again afterwards. */
TEST(ComFossil, TimerNeverEntersTheDriverAgain)
{
    fossil_machine("19200", "");
    ASSERT_EQ(com_parse_port("PORT:F:1"), 0);
    com_open(caller_info.com_port);
    uint64_t t0 = sim_now_us();
    com_getc();                 /* nothing comes: the stand-in gives up after a minute */
    ASSERT_GE(sim_now_us() - t0, 60000000u);
    EXPECT_EQ(sim_int14_nested(), 0u);
    EXPECT_EQ(carrier_misses, 0);
    sim_line_modem(1, 0, 1, 1, 0);
    sim_step_us(6000000);
    EXPECT_EQ(call_ending, 1) << "the watch samples again once the call is back";
    EXPECT_EQ(exit_reason, 1);
    com_close();
}

/* A driver of the test's own, FOSSIL and DigiBoard at once, whose transmit
 * waits about a second with interrupts on, as one waits for its buffer:
 * the carrier samples of those ticks leave it alone, with either driver,
 * and the sample comes on the first tick after the call. */
int slow_depth, slow_nested, slow_sends;
std::string slow_text;
uint8_t slow_carrier;
char slow_id[] = "DIGI slow";

void slow_driver(struct regs *r)
{
    if (slow_depth)
        slow_nested++;
    slow_depth++;
    switch (r->ah) {
    case 0x1C: r->ax = 0x1954; break;
    case 0x01:
        slow_sends++;
        slow_text += (char)r->al;
        pc_sti();
        for (int i = 0; i < 20; i++)
            pc_delay_ms(55);
        r->ax = 0x6000;
        break;
    case 0x03: r->ax = (uint16_t)(0x6030 | slow_carrier); break;   /* room, empty */
    case 0x05: case 0x0C: r->al = (uint8_t)(0x30 | slow_carrier); break;
    case 0x06:
        if (r->al == 0xFF) {
            uint32_t far = sim_far_token(slow_id, sizeof slow_id);
            r->es = (uint16_t)(far >> 16);
            r->bx = (uint16_t)far;
        }
        break;
    case 0x12: r->ax = 0x0800; break;
    case 0x0A: r->ax = 0; break;
    default: break;
    }
    slow_depth--;
}

TEST(ComFossil, TimerLeavesASlowDriverAlone)
{
    for (const char *arg : { "PORT:F:1", "PORT:D:1" }) {
        com_machine();
        port_config = port_settings();
        port_config.fossil_open_function = 0x1C00;
        slow_depth = slow_nested = slow_sends = 0;
        slow_carrier = 0x80;
        pc_set_vector(0x14, pc_make_vector(slow_driver));
        ASSERT_EQ(com_parse_port(arg), 0) << arg;
        com_open(caller_info.com_port);
        uint32_t t0 = sim_bios_ticks();
        uint16_t misses = carrier_misses;
        slow_carrier = 0;       /* the caller is gone while the text is sent */
        com_puts("abc");
        EXPECT_EQ(slow_sends, 3) << arg;
        EXPECT_GE(sim_bios_ticks() - t0, 54u) << arg << ": the timer ran inside the driver";
        EXPECT_EQ(slow_nested, 0) << arg;
        sim_step_us(55000);
        EXPECT_EQ(carrier_misses - misses, 1) << arg << ": sampled on the first tick after the call";
        com_close();
    }
}

/* The idle warning's bell falls due while the main line is inside the
 * slow driver's transmit: it waits for the call to come back, and goes
 * out after it, never into the driver a second time. */
TEST(ComFossil, IdleBellLeavesTheDriverAlone)
{
    for (const char *arg : { "PORT:F:1", "PORT:D:1" }) {
        com_machine();
        port_config = port_settings();
        port_config.fossil_open_function = 0x1C00;
        slow_depth = slow_nested = slow_sends = 0;
        slow_text.clear();
        slow_carrier = 0x80;
        pc_set_vector(0x14, pc_make_vector(slow_driver));
        ASSERT_EQ(com_parse_port(arg), 0) << arg;
        com_open(caller_info.com_port);
        door_kbd_timeouts(1, 5);
        idle_seconds = 58;                      // the warning on the next idle second
        com_puts("abc");
        sim_step_us(110000);
        EXPECT_EQ(slow_nested, 0) << arg;
        EXPECT_EQ(slow_text, "abc\x07") << arg;
        com_close();
    }
}

/* 4000 bytes at 2400 bit/s take about 17 s to leave the driver: the close
 * waits while they move, then de-initialises with nothing left. */
TEST(ComFossil, CloseWaitsWhileTheOutputMoves)
{
    fossil_machine("2400", "tx=4096");
    ASSERT_EQ(com_parse_port("PORT:F:1"), 0);
    com_open(caller_info.com_port);
    std::string text = pattern(4000);
    com_puts(text.c_str());
    uint64_t t0 = sim_now_us();
    com_close();
    EXPECT_EQ(sim_int14_purged(), 0u);
    EXPECT_EQ(line_take(), text);
    EXPECT_GT(sim_now_us() - t0, 15000000u);
}

/* A driver that tells its free count, but whose output does not move (the
 * caller holds Ctrl-S): the close gives up after about 3 s still. */
int stuck_deinits, stuck_flushes;

void stuck_fossil(struct regs *r)
{
    uint8_t *p;
    switch (r->ah) {
    case 0x1C: r->ax = 0x1954; break;
    case 0x03: r->ax = 0x20B0; break;
    case 0x08: stuck_flushes++; break;
    case 0x1D: stuck_deinits++; break;
    case 0x1B:
        p = (uint8_t *)sim_far_ptr(r->es, r->di, 19);
        memset(p, 0, 19);
        p[0] = 19;
        p[14] = 100;            /* free: 100 of the buffer's bytes, always */
        r->ax = 19;
        break;
    default: break;
    }
}

TEST(ComFossil, CloseGivesUpOnOutputThatStandsStill)
{
    com_machine();
    stuck_deinits = stuck_flushes = 0;
    port_config = port_settings();
    port_config.fossil_open_function = 0x1C00;
    pc_set_vector(0x14, pc_make_vector(stuck_fossil));
    ASSERT_EQ(com_parse_port("PORT:F:1"), 0);
    com_open(caller_info.com_port);
    uint64_t t0 = sim_now_us();
    com_close();
    uint64_t took = sim_now_us() - t0;
    EXPECT_GT(took, 2900000u);
    EXPECT_LT(took, 3500000u);
    EXPECT_EQ(stuck_flushes, 0);
    EXPECT_EQ(stuck_deinits, 1);
}

}  // namespace
