/* com_faults_test.cc -- what a real line does to a call: wrong and impossible
 * IRQs, carrier glitches, BREAKs and line errors, the last byte at close,
 * the sysop's keys and the port page while output waits, a second UART on
 * the IRQ line, and a nullmodem that drops only DSR at a hang-up. */
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "door_util.h"
#include "com_util.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"

namespace {

/* Things that happen on the line at machine times, while the module waits. */
struct event { uint64_t at; std::function<void()> what; };
std::vector<event> events;
size_t next_event;

uint64_t events_next(void) { return next_event < events.size() ? events[next_event].at : UINT64_MAX; }
void events_run(uint64_t now)
{
    while (next_event < events.size() && events[next_event].at <= now)
        events[next_event++].what();
}
void after_ms(uint64_t ms, std::function<void()> what)
{
    events.push_back({ sim_now_us() + ms * 1000, what });
}

/* A remote call from DOOR.SYS on COM1, at a speed the BBS left. */
int16_t call(const char *port_arg = 0, long bps = 19200, int type = UART_16550A,
             std::function<void()> before_open = 0)
{
    door_machine();
    com_tx_reset();
    uart_wire(1, "test");
    if (before_open)
        before_open();
    int16_t r = com_remote_call(port_arg, bps, type);
    if (r)
        return r;
    events.clear();
    next_event = 0;
    sim_device_add(events_next, events_run);
    return 0;
}

TEST(ComFaults, IrqFieldMustBeALineAUartCanUse)
{
    struct { const char *arg; int16_t code; } cases[] = {
        { "PORT:3F8:", 7 }, { "PORT:3F8:0", 7 }, { "PORT:3F8:1", 7 }, { "PORT:3F8:2", 7 },
        { "PORT:3F8:X", 7 }, { "PORT:3F8:4X", 7 }, { "PORT:3F8:-4", 7 }, { "PORT:3F8:16", 7 },
        { "PORT:3F8:3", 0 }, { "PORT:3F8:03", 0 }, { "PORT:3E8:15", 0 }, { "PORT:3F8:4,DSR", 0 },
        { "PORT:3F8:4,DCD", 7 }, { "PORT:02F8:10,DSR", 0 }, { "port:02f8:10,dsr", 0 },
        { "PORT:02F8:10,DSRX", 7 }, { "PORT:3F8:4,DSR,DSR", 7 },
    };
    for (auto &c : cases) {
        com_machine();
        port_config = port_settings();
        port_config.fossil_open_function = 0x1C00;
        EXPECT_EQ(com_parse_port(c.arg), c.code) << c.arg;
        EXPECT_EQ(caller_info.local_mode, c.code ? 1 : 0) << c.arg;
    }
}

/* PORT:3F8:3 on a UART that interrupts on IRQ 4 would be a dead line:
 * the start-up says so instead, and leaves every vector as it was. */
TEST(ComFaults, WrongIrqEndsTheStartUp)
{
    pc_vector before[3];
    door_machine();
    const uint8_t vecs[3] = { 0x0B, 0x08, 0x10 };
    for (int i = 0; i < 3; i++)
        before[i] = pc_get_vector(vecs[i]);
    EXPECT_EQ(call("PORT:3F8:3"), 10);
    EXPECT_STREQ(door_port_problem, "No interrupt from the UART at 3F8h on IRQ 3: check the IRQ");
    EXPECT_EQ(port_config.hooks_installed, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(pc_get_vector(vecs[i]), before[i]) << (int)vecs[i];
    EXPECT_EQ(sim_pic_imr(0) & 0x08, 0x08) << "IRQ 3 masked again";
    EXPECT_EQ(sim_line_dtr(1), 1) << "DTR stays up for the BBS";

    EXPECT_EQ(call("PORT:3F8:4"), 0) << "the right IRQ";
    door_close();
}

/* A carrier glitch while output waits for room only pauses it: the call
 * goes on and every byte arrives; a carrier that stays away ends the call
 * through the carrier watch, in its five seconds. */
TEST(ComFaults, CarrierGlitchDuringOutputPausesIt)
{
    for (uint32_t ms : { 100u, 1000u, 20000u }) {
        SCOPED_TRACE(ms);
        ASSERT_EQ(call(0, 2400), 0);
        carrier_misses = 0;                     // each case a call of its own
        after_ms(300, [ms] { sim_line_glitch(1, 0x80, ms * 1000); });
        uint64_t t0 = sim_now_us();
        std::string text = pattern(3000);
        door_puts(text.c_str());
        if (ms < 4000) {
            EXPECT_EQ(call_ending, 0);
            EXPECT_EQ(remote_off, 0);
            EXPECT_EQ(com_tx_drain(), 0);
            line_run(20000);
            EXPECT_TRUE(line_take() == text);
        } else {
            EXPECT_EQ(call_ending, 1);
            EXPECT_EQ(exit_reason, 1);
            uint64_t took = sim_now_us() - t0;
            EXPECT_GT(took, 4000000u);
            EXPECT_LT(took, 7000000u);
        }
        door_close();
    }
}

/* A BREAK (a NUL with BI), and bytes with parity or framing errors, are
 * not keys: the caller's next key is itself, never an Enter.  They are
 * counted with the overruns on the port page. */
TEST(ComFaults, BreakAndLineErrorsAreDropped)
{
    for (int type : { UART_8250, UART_16550A }) {
        ASSERT_EQ(call(0, 19200, type), 0);
        sim_line_send(1, "a", 1);
        sim_line_error(1, 0, LINE_BREAK);
        sim_line_send(1, "b", 1);
        sim_line_error(1, 'p', UART_LSR_PE);
        sim_line_error(1, 'f', UART_LSR_FE);
        sim_line_send(1, "c", 1);
        std::string keys;
        for (int i = 0; i < 100; i++) {
            pc_delay_ms(1);
            for (uint16_t k; (k = door_inkey()) != 0;)
                keys += (char)k;
        }
        EXPECT_EQ(keys, "abc") << type;
        EXPECT_EQ(rx_lost, 3) << type;
        door_status_page();
        door_status_page();                     // Alt-H twice: the port page
        EXPECT_EQ(screen_row(24).substr(70, 9), "LOST    3") << screen_row(24);
        door_close();
    }
}

/* The close waits until the last byte has left the shift register, so
 * the next program's new speed does not cut it off. */
TEST(ComFaults, LastByteLeavesBeforeThePortIsRestored)
{
    for (long bps : { 300L, 2400L })
        for (int type : { UART_8250, UART_16550A }) {
            SCOPED_TRACE(testing::Message() << bps << " bit/s, UART " << type);
            com_machine(type);
            uart_set_divisor((uint16_t)(115200 / bps));
            com_open(1);
            com_puts("Back to Town\r\n");
            com_close();
            uart_set_divisor(1);                // the next program sets its own speed
            line_run(100000);
            EXPECT_EQ(line_take(), "Back to Town\r\n");
            EXPECT_EQ(sim_uart_tsr_lost(1), 0u);
        }
}

/* While output waits (the caller holds Ctrl-S), the sysop's function keys
 * act and the port page tells that the queue is full; ordinary keys (the
 * chat's Escape) wait for the module's next key wait. */
TEST(ComFaults, OutputWaitTakesOnlyTheSysopsKeys)
{
    ASSERT_EQ(call(0, 2400), 0);
    sim_line_send(1, "\x13", 1);
    line_run(20000);
    after_ms(500, [] { sim_key_push(0x1071); sim_key_push(0x011B); });  /* q, Escape */
    after_ms(700, [] { sim_key_push(0x2300); sim_key_push(0x2300); });  /* Alt-H twice: port page */
    std::string row;
    after_ms(900, [&row] { row = screen_row(23); });
    after_ms(1000, [] { sim_key_push(0x4200); });                       /* F8 */
    std::string text = pattern(5000);
    door_puts(text.c_str());
    EXPECT_EQ(exit_reason, 3) << "F8 ended the call from inside the wait";
    EXPECT_EQ(row.substr(66, 11), "TQUEUE FULL") << row;
    EXPECT_EQ(door_getkey(), 'q');
    EXPECT_EQ(door_getkey(), 0x1B);
    EXPECT_EQ(door_getkey(), 0);
    door_close();
}

/* TQUEUE FULL comes with the wait for room and goes with the first write
 * that finds the ring less than half full. */
TEST(ComFaults, TqueueFullComesAndGoes)
{
    ASSERT_EQ(call(0, 2400), 0);
    door_status_page();
    door_status_page();                         // the port page, before any wait
    EXPECT_EQ(screen_row(23).substr(66, 11), "           ");
    std::string row;
    after_ms(1000, [&row] { row = screen_row(23); });
    door_puts(pattern(3000).c_str());
    EXPECT_EQ(row.substr(66, 11), "TQUEUE FULL") << row;
    EXPECT_EQ(com_tx_drain(), 0);
    door_puts("x");
    EXPECT_EQ(screen_row(23).substr(66, 11), "           ") << screen_row(23);
    door_close();
}

/* A handler of another program on COM3's IRQ 4 (a mouse, another
 * line's driver), installed before the call: the call's handler serves
 * COM1, hands the interrupt on, and both lines keep going.  A handler
 * handed on to that masks the line (the BIOS's, behind DOS's stacks)
 * does not stop the call's line. */
int com3_bytes;
void com3_driver(struct regs *)
{
    while (!(pc_inb(0x3E8 + 2) & 1))
        while (pc_inb(0x3E8 + 5) & 1) {
            pc_inb(0x3E8);
            com3_bytes++;
        }
    pc_outb(0x20, 0x20);
}

/* What an interrupt nobody expected gets from the BIOS behind DOS's stack
 * switcher: the line masked, and an end of interrupt. */
void masking_default(struct regs *)
{
    pc_outb(0x21, (uint8_t)(pc_inb(0x21) | 0x10));
    pc_outb(0x20, 0x20);
}

TEST(ComFaults, SharedIrqLineIsHandedOn)
{
    for (int masks : { 0, 1 }) {
    com3_bytes = 0;
    ASSERT_EQ(call(0, 115200, UART_16550A, [masks] {
        pc_set_vector(0x0C, pc_make_vector(masks ? masking_default : com3_driver));
        pc_outb(0x21, (uint8_t)(pc_inb(0x21) & ~0x10));
        if (masks)
            return;
        uart_wire(3, "test");
        pc_outb(0x3E8 + 4, 0x0B);
        pc_outb(0x3E8 + 1, 0x01);
    }), 0);
    for (int i = 0; i < 200 && !masks; i++)
        after_ms(10 * i, [] { sim_line_send(3, "m", 1); });
    after_ms(2500, [] { sim_key_push(0x4200); });      /* F8, should the line stall */
    std::string text = pattern(3000);
    door_puts(text.c_str());
    pc_delay_ms(2000);
    EXPECT_EQ(line_take().size(), text.size()) << masks;
    if (!masks)
        EXPECT_EQ(com3_bytes, 200);
    door_close();
    EXPECT_EQ(pc_get_vector(0x0C), pc_make_vector(masks ? masking_default : com3_driver))
        << "the other handler is back alone";
    }
}

/* DOSBox's nullmodem keeps carrier up at a hang-up and drops only DSR:
 * with ",DSR" in the port argument that ends the call as a lost carrier,
 * and a single look at the carrier (LORDHOST's, after a module) sees none. */
TEST(ComFaults, DsrFallingEndsTheCallWhenAsked)
{
    for (const char *arg : { "PORT:3F8:4", "PORT:3F8:4,DSR" }) {
        ASSERT_EQ(call(arg), 0);
        sim_line_modem(1, 1, 0, 0, 0);          // CTS and DSR fall, carrier stays
        bool asked = strstr(arg, "DSR") != 0;
        EXPECT_EQ(com_carrier() != 0, !asked) << arg;
        for (int i = 0; i < 800 && !call_ending; i++)
            pc_delay_ms(10);
        EXPECT_EQ(call_ending, asked ? 1 : 0) << arg;
        EXPECT_EQ(exit_reason, asked ? 1 : 0) << arg;
        door_close();
    }
}

/* Transmitter-empty interrupts taken away (another program reads IIR):
 * output that stalls with bytes queued while the module waits for a key
 * is restarted from the timer, and the whole text arrives unasked. */
TEST(ComFaults, LostTransmitterInterruptIsRestarted)
{
    for (long bps : { 9600L, 38400L })
        for (int type : { UART_16450, UART_16550A }) {
            SCOPED_TRACE(testing::Message() << bps << " bit/s, UART " << type);
            ASSERT_EQ(call(0, bps, type), 0);
            sim_uart_lose_thre(1, 40);
            std::string text = pattern(600);
            door_puts(text.c_str());
            for (int i = 0; i < 500; i++) {         // a key wait of 5 s
                door_inkey();
                pc_delay_ms(10);
            }
            EXPECT_GT(sim_uart_thre_lost(1), 0u);
            EXPECT_EQ(line_take().size(), text.size());
            door_close();
        }
}

/* Nine 0.6 s DSR dips 3 s apart on a line watched for DSR: the call goes
 * on, its text whole, and no modem command reaches the caller. */
TEST(ComFaults, ScatteredDipsNeverEndTheCall)
{
    ASSERT_EQ(call("PORT:3F8:4,DSR", 19200), 0);
    ASSERT_EQ(sim_line_glitches(1, "dsr:600:3000:9"), 0);
    std::string text;
    for (int i = 0; i < 300 && !call_ending; i++) {     // 30 s of a visit
        std::string part = pattern(20) + "\r\n";
        door_puts(part.c_str());
        text += part;
        door_inkey();
        pc_delay_ms(100);
    }
    EXPECT_EQ(call_ending, 0);
    EXPECT_EQ(com_tx_drain(), 0);
    line_run(100000);
    EXPECT_TRUE(line_take() == text);
    door_close();
    EXPECT_EQ(line_take().find("ATH1"), std::string::npos);
}

/* At 110 and 300 bit/s the closing text takes longer than any fixed bound:
 * the close waits while it moves, and the caller gets all of it. */
TEST(ComFaults, CloseWaitsAsLongAsTheOutputMoves)
{
    for (long bps : { 110L, 300L })
        for (int type : { UART_16450, UART_16550A }) {
            SCOPED_TRACE(testing::Message() << bps << " bit/s, UART " << type);
            com_machine(type);
            uart_set_divisor((uint16_t)(115200 / bps));
            com_open(1);
            std::string text = pattern(900) + "...Sysop returns you to the BBS\r\n";
            com_puts(text.c_str());
            com_close();
            line_run(100000);
            EXPECT_TRUE(line_take() == text);
        }
}

/* The port page shows FLOW while the caller's Ctrl-S holds the output, and
 * takes it away at the Ctrl-Q, in a key wait and in a wait for room. */
TEST(ComFaults, FlowComesAndGoesOnThePortPage)
{
    for (int wait_room : { 0, 1 }) {
        SCOPED_TRACE(wait_room);
        ASSERT_EQ(call(0, 2400), 0);
        door_status_page();
        door_status_page();                     // Alt-H twice: the port page
        sim_line_send(1, "\x13", 1);
        std::string held, resumed;
        after_ms(500, [&held] { held = screen_row(24); });
        after_ms(700, [] { sim_line_send(1, "\x11", 1); });
        after_ms(1500, [&resumed] { resumed = screen_row(24); });
        if (wait_room) {
            door_puts(pattern(3000).c_str());
        } else {
            door_puts(pattern(100).c_str());
            for (int i = 0; i < 200; i++) {
                door_inkey();
                pc_delay_ms(10);
            }
        }
        EXPECT_EQ(held.substr(66, 4), "FLOW") << held;
        EXPECT_EQ(resumed.substr(66, 4), "    ") << resumed;
        door_close();
    }
}

}  // namespace
