/* com_stress_test.cc -- a caller who pastes into the chat and at a menu, holds
 * Ctrl-S and lets go, a modem that drops clear-to-send for a while, and the
 * sysop's F8 with output stuck: at 2400, 19200 and 115200 bit/s on each
 * UART kind, every byte reaches the other side once and in order.  Each
 * runs again with a caller who ignores RTS (a telnet caller behind an
 * emulator's serial port): where the module is writing and not reading,
 * such a caller's bytes beyond the receive ring and the UART are lost,
 * and what does arrive still arrives once and in order.  And each runs on
 * a 386SX's slow interrupts, where the module keeps up: everywhere but on
 * an 8250 or 16450 above 19200 bit/s, which overruns while the timer's
 * handler holds the CPU. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "com_util.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"

namespace {

enum acts { paste, key, cts_down, cts_up };
struct act { uint64_t at; int what; std::string bytes; uint16_t code; };

/* What the caller, the modem and the sysop do, at machine times. */
std::vector<act> script;
size_t next_act;

uint64_t script_next(void)
{
    return next_act < script.size() ? script[next_act].at : UINT64_MAX;
}

void script_run(uint64_t now)
{
    while (next_act < script.size() && script[next_act].at <= now) {
        act &a = script[next_act++];
        switch (a.what) {
        case paste: line_feed(uart_line(1), (const uint8_t *)a.bytes.data(), (int)a.bytes.size()); break;
        case key: sim_key_push(a.code); break;
        case cts_down: uart_line(1)->cts = 0; break;
        case cts_up: uart_line(1)->cts = 1; break;
        }
        uart_line_changed(1);
    }
}

void at(uint64_t ms, int what, std::string bytes = "", uint16_t code = 0)
{
    script.push_back({ sim_now_us() + ms * 1000, what, bytes, code });
}

/* Lines of text with a CR at each end, as a terminal pastes them. */
std::string typed(int n, int seed)
{
    std::string s;
    for (int i = 0; (int)s.size() < n; i++)
        s += (i % 61 == 60) ? '\r' : (char)('a' + (i * 7 + seed) % 26);
    return s.substr(0, n);
}

/* The chat's echo: each byte as it came, and a line feed after a CR. */
std::string echoed(const std::string &in)
{
    std::string s;
    for (char c : in) {
        s += c;
        if (c == '\r')
            s += '\n';
    }
    return s;
}

int ignore_rts;                 /* the caller sends on with RTS down */
int slow_cpu;                   /* interrupts taken as a 386SX under DOS takes them */

void remote_call_at(int type, long bps)
{
    door_machine();
    if (slow_cpu)
        sim_cpu_slow(SIM_386SX_LATENCY_US, SIM_386SX_HANDLER_US, SIM_386SX_TIMER_US);
    com_tx_reset();
    ASSERT_EQ(uart_wire(1, "test"), 0);
    sim_line_ignore_rts(1, ignore_rts);
    ASSERT_EQ(com_remote_call(0, bps, type), 0);
    script.clear();
    next_act = 0;
    sim_device_add(script_next, script_run);
}

/* What the caller has received once the ring is empty and the UART's
 * last byte has left its shift register. */
std::string drained(void)
{
    EXPECT_EQ(com_tx_drain(), 0);
    line_run(20000);
    return line_take();
}

/* Whether `got` is `want` with some bytes left out. */
bool in_order(const std::string &got, const std::string &want)
{
    size_t j = 0;
    for (char c : got) {
        while (j < want.size() && want[j] != c)
            j++;
        if (j++ == want.size())
            return false;
    }
    return true;
}

/* The chat the script's F10 opens runs until its Escape; the caller gets
 * back every byte of `in` once and in order, and nothing is lost, unless
 * the caller ignores RTS where the module cannot keep up (may_lose). */
void chat_echoes(const std::string &in, bool may_lose = false)
{
    door_inkey();
    EXPECT_EQ(call_ending, 0);
    std::string got = drained();
    std::string head = "\fMystical Voices are heard...\r\n", tail = "\fAs fast as the voices came, they are gone...";
    std::string want = head + echoed(in) + tail;
    if (may_lose && ignore_rts) {
        EXPECT_TRUE(got.compare(0, head.size(), head) == 0 && in_order(got, want) &&
                    got.compare(got.size() - tail.size(), tail.size(), tail) == 0);
        printf("  caller ignoring RTS: %zu of %zu echoed bytes lost, %u overruns\n", want.size() - got.size(),
               echoed(in).size(), sim_uart_overruns(1));
        EXPECT_GT(rx_lost, 0) << "the loss shows on the port page";
    } else {
        EXPECT_TRUE(got == want) << got.size() << " of " << want.size() << " bytes, first difference at "
                                 << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
        EXPECT_EQ(sim_uart_overruns(1), 0u);
    }
    EXPECT_EQ(tx_overflows, 0);
    door_close();
}

const int types[] = { UART_8250, UART_16450, UART_16550A };
const long rates[] = { 2400, 19200, 115200 };

/* Where a slow CPU cannot keep up, what is lost is measured by the serial
 * benchmark (PC_CPU=386sx build/bench/com_bench), not held here. */
bool keeps_up(int type, long bps) { return !slow_cpu || type == UART_16550A || bps <= 19200; }

#define EACH_CALLER for (slow_cpu = 0; slow_cpu < 2; slow_cpu++) \
                    for (ignore_rts = 0; ignore_rts < 2; ignore_rts++)
#define TRACE(extra) SCOPED_TRACE(testing::Message() << bps << " bit/s, UART " << type << extra \
                                  << (ignore_rts ? ", caller ignores RTS" : "") \
                                  << (slow_cpu ? ", slow CPU" : ""))
#define KEEPS_UP if (!keeps_up(type, bps)) continue

TEST(ComStress, ChatPasteCtrlSAndClearToSendDown)
{
    EACH_CALLER
    for (int type : types)
        for (long bps : rates) {
            KEEPS_UP;
            TRACE("");
            remote_call_at(type, bps);
            uint64_t cps = (uint64_t)bps / 10;
            std::string in1 = typed(1700, 1), held = "while held", in2 = typed(600, 2);
            uint64_t paste_ms = 1700 * 1000 / cps;
            at(0, key, "", 0x4400);             /* F10 */
            at(100, paste, in1);
            at(200 + paste_ms * 2, paste, "\x13");
            at(300 + paste_ms * 2, paste, held);
            at(1300 + paste_ms * 2, paste, "\x11");
            at(1400 + paste_ms * 2, cts_down);
            at(1500 + paste_ms * 2, paste, in2);
            at(3500 + paste_ms * 2, cts_up);
            at(4000 + paste_ms * 4, key, "", 0x011B);       /* Escape */
            chat_echoes(in1 + held + in2);
        }
}

/* The caller holds Ctrl-S and pastes on past both rings, then presses
 * Ctrl-Q: the Ctrl-Q waits behind the bytes that RTS holds back, so the
 * held output is let go after 5 s, and nothing is lost either way. */
TEST(ComStress, CtrlQBehindAHeldPasteStillComes)
{
    EACH_CALLER
    for (int type : types)
        for (long bps : rates) {
            KEEPS_UP;
            TRACE("");
            remote_call_at(type, bps);
            std::string in = typed(3000, 5);
            uint64_t line_ms = 3000 * 10000 / (uint64_t)bps;
            at(0, key, "", 0x4400);             /* F10 */
            at(100, paste, "\x13" + in + "\x11");
            at(10000 + 3 * line_ms, key, "", 0x011B);
            chat_echoes(in, true);
        }
}

/* A menu: screens go out while the caller pastes; the module takes the
 * caller's keys between screens. */
TEST(ComStress, MenuPasteWhileScreensGoOut)
{
    EACH_CALLER
    for (int type : types)
        for (long bps : rates) {
            KEEPS_UP;
            TRACE("");
            remote_call_at(type, bps);
            std::string in = typed(1000, 3), keys, screens;
            at(10, paste, in);
            for (int i = 0; i < 4; i++) {
                std::string screen = pattern(1500 + i * 400);
                screens += screen;
                door_puts(screen.c_str());
                for (uint16_t k; (k = door_inkey()) != 0;)
                    keys += (char)k;
            }
            for (int quiet = 0; quiet < 50 && keys.size() < in.size(); quiet++) {
                pc_delay_ms(100);
                for (uint16_t k; (k = door_inkey()) != 0;)
                    keys += (char)k;
            }
            if (ignore_rts) {       /* nobody reads while the screens go out */
                EXPECT_TRUE(in_order(keys, in));
                printf("  caller ignoring RTS: %zu of %zu bytes lost at the menu\n", in.size() - keys.size(),
                       in.size());
            } else {
                EXPECT_TRUE(keys == in) << "caller's bytes: " << keys.size() << " of " << in.size();
            }
            std::string got = drained();
            EXPECT_TRUE(got == screens) << "the screens reached the caller whole: " << got.size() << " of "
                                        << screens.size() << ", first difference at "
                                        << std::mismatch(got.begin(), got.end(), screens.begin()).first - got.begin();
            if (!ignore_rts)
                EXPECT_EQ(sim_uart_overruns(1), 0u);
        }
}

/* F8 while the caller holds Ctrl-S with the ring full and pastes on, and
 * while clear-to-send is down: the visit ends and the port is closed within
 * seconds of the key. */
TEST(ComStress, F8EndsTheVisitWithinSecondsInEveryState)
{
    EACH_CALLER
    for (int type : types)
        for (long bps : rates)
            for (int state : { 0, 1 }) {
                KEEPS_UP;
                TRACE(", state " << state);
                remote_call_at(type, bps);
                if (state == 0)
                    at(10, paste, "\x13" + typed(3000, 4));
                else
                    at(10, cts_down);
                at(2000, key, "", 0x4200);      /* F8 */
                uint64_t t0 = sim_now_us();
                std::string text = pattern(6000);
                door_puts(text.c_str());
                EXPECT_EQ(exit_reason, 3);
                door_close();
                EXPECT_LT(sim_now_us() - t0, 2000000u + 5000000u) << "from F8 to the port closed";
                EXPECT_EQ(port_config.port_open, 0);
                std::string got = line_take();
                EXPECT_TRUE(got == text.substr(0, got.size())) << "what went, went once and in order";
            }
}

}  // namespace
