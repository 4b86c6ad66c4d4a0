// The UART driver: rings, flow control and modem status, against the UART model.
#include <gtest/gtest.h>
#include "com_util.h"

namespace {

// Checks the UART driver in both directions: output queued in a ring, input held back with RTS,
// and modem lines that pause output or end the call. Tests move the caller's side through the
// simulated line, let time pass with line_run or a waiting call, then compare the driver's globals
// with the model's registers and the text received. Most start from open_remote; those that need
// another speed set the divisor between com_machine and com_open. A failed ASSERT in open_remote
// returns only from the helper, so the calling test carries on.
void open_remote(int type = UART_16550A)
{
    com_machine(type);
    com_open(1);
    ASSERT_EQ(port_config.port_open, 1);
}

// A line slower than the writer: the ring fills again right after it ran dry.
TEST(ComUart, CallerReceivesExactlyWhatIsSent)
{
    // Divisor 1 is 115200 bit/s and 48 is 115200/48 = 2400.
    struct { int type; uint16_t div; } cases[] = { { UART_16550A, 1 }, { UART_8250, 1 }, { UART_16550A, 48 } };
    for (auto &c : cases) {
        int type = c.type;
        com_machine(type);
        uart_set_divisor(c.div);
        com_open(1);
        // More than twice what the ring holds, so com_puts has to wait for room on the way.
        std::string text = pattern(5000);
        com_puts(text.c_str());
        com_putc('\r');
        com_putc('\n');
        EXPECT_EQ(com_tx_drain(), 0);
        EXPECT_EQ(line_take(), text + "\r\n") << type;
        com_close();
    }
}

TEST(ComUart, RingHolds2047BytesAndAFullRingWaitsWithTheSysopsKeysLive)
{
    open_remote();
    sim_line_modem(1, 1, 0, 1, 0);              // clear-to-send down: nothing leaves the ring
    std::string text = pattern(2047);
    com_puts(text.c_str());
    EXPECT_EQ(tx_count, 2047) << "queued without waiting";
    EXPECT_EQ(com_tx_free(), 0);
    // com_tx_put never waits: it returns 1 for a refused byte, while com_putc waits until there is
    // room or the call ends.
    EXPECT_EQ(com_tx_put('!'), 1);
    EXPECT_EQ(tx_overflows, 1) << "a refused byte is counted";
    sim_key_push(0x4200);                       // F8 while com_putc waits for room
    uint64_t t0 = sim_now_us();
    com_putc('!');
    EXPECT_LT(sim_now_us() - t0, 500000u) << "the wait saw the sysop's key";
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(exit_reason, 3);
    EXPECT_EQ(tx_overflows, 2) << "the byte the wait gave up is the only one lost";
    // The F8 ended the call; clearing the flag and raising clear-to-send lets the 2047 queued
    // bytes go out, with neither '!' among them.
    call_ending = 0;
    sim_line_modem(1, 1, 1, 1, 0);
    EXPECT_EQ(com_tx_drain(), 0);
    EXPECT_EQ(line_take(), text);
}

// Wherever the ring's head stands, a full ring takes the next byte as soon
// as one slot is free, and no byte is sent twice.
TEST(ComUart, WriterWaitsForOneSlotAndSendsEachByteOnce)
{
    for (int head : { 0, 1000, 2040, 2047 }) {
        open_remote();
        // Sending and draining this many bytes moves the ring's head along and leaves it empty, so
        // the long text wraps at a different place each time.
        std::string lead = pattern(head);
        com_puts(lead.c_str());
        EXPECT_EQ(com_tx_drain(), 0);
        EXPECT_EQ(line_take(), lead);
        // A count that is already non-zero must not be taken for a refusal of the byte now being
        // written.
        tx_overflows = 3;                       // left by an earlier refusal
        std::string text = pattern(5000);
        com_puts(text.c_str());
        // One FIFO burst of 15 may have left since the last byte went in, so 2032 still counts as
        // full.
        EXPECT_GE(tx_count, 2047 - 15) << "the ring stayed full, head " << head;
        com_putc('\x1b');
        com_puts("[2J");
        EXPECT_EQ(tx_overflows, 3) << "nothing was refused";
        EXPECT_EQ(com_tx_drain(), 0);
        EXPECT_EQ(line_take(), text + "\x1b[2J") << "head " << head;
        com_close();
    }
}

TEST(ComUart, RtsHoldsTheCallerBackAndReturnsAt64)
{
    open_remote();
    std::string in = pattern(200);
    sim_line_send(1, in.data(), (int)in.size());
    // A byte is ten bits, about 87 us at 115200 bit/s, so this allows 300 byte times for 200
    // bytes.
    line_run(300 * 87);
    EXPECT_EQ(rx_held, 1);
    EXPECT_EQ(sim_uart_peek(1, 4), 0x09) << "RTS dropped";
    EXPECT_GT(com_rx_count(), 96);
    std::string got;
    // Stops at exactly 65, one above the mark, so that the next single read is the one that raises
    // RTS.
    while (com_rx_count() > 65)
        got += (char)com_getc();
    EXPECT_EQ(sim_uart_peek(1, 4), 0x09) << "65 left: still held";
    got += (char)com_getc();
    EXPECT_EQ(rx_held, 0);
    EXPECT_EQ(sim_uart_peek(1, 4), 0x0B) << "64 left: RTS up again";
    // With RTS up the caller sends the rest, which arrives only while time runs, hence the
    // alternate running and reading.
    for (int round = 0; round < 10; round++) {
        line_run(100 * 87);
        while (com_rx_count())
            got += (char)com_getc();
    }
    EXPECT_EQ(got, in) << "nothing lost";
    EXPECT_EQ(sim_uart_overruns(1), 0u);
}

TEST(ComUart, BulkReadRaisesRtsWhen64AreLeft)
{
    open_remote();
    std::string in = pattern(200), got;
    sim_line_send(1, in.data(), (int)in.size());
    line_run(300 * 87);
    ASSERT_EQ(rx_held, 1);
    uint8_t buf[128];
    // One call takes everything down to 65, so the mark is tested against what a bulk read leaves
    // behind.
    uint16_t n = com_read(buf, (uint16_t)(com_rx_count() - 65));
    got.append((const char *)buf, n);
    EXPECT_EQ(sim_uart_peek(1, 4), 0x09) << "65 left: still held";
    got.append((const char *)buf, com_read(buf, 1));
    EXPECT_EQ(rx_held, 0);
    EXPECT_EQ(sim_uart_peek(1, 4), 0x0B) << "64 left: RTS up again";
    for (int round = 0; round < 10; round++) {
        line_run(100 * 87);
        got.append((const char *)buf, com_read(buf, sizeof buf));
    }
    EXPECT_EQ(got, in) << "nothing lost";
}

// While input is held back, nothing that reads the modem status (each
// byte sent, the status page, a re-arm after the shell) raises RTS again:
// a caller who pastes while output flows loses nothing.
TEST(ComUart, RtsStaysDownWhileHeldWhateverReadsTheModemStatus)
{
    struct { int type; uint16_t div; } cases[] = { { UART_16550A, 1 }, { UART_8250, 1 }, { UART_16550A, 48 } };
    for (auto &c : cases) {
        com_machine(c.type);
        uart_set_divisor(c.div);
        com_open(1);
        std::string in = pattern(1700), out = pattern(1700), got;
        sim_line_send(1, in.data(), (int)in.size());
        // 1700 bytes fit in the ring, so this returns without waiting and input and output then
        // run together.
        com_puts(out.c_str());
        while (!rx_held)
            line_run(1000);
        // Either call could write the modem control register; with input not held,
        // com_modem_status does raise RTS, as the ModemStatus test shows.
        com_modem_status();
        com_dtr_high();
        line_run(20000);
        EXPECT_EQ(sim_uart_peek(1, 4), 0x09) << "held: RTS down, type " << c.type;
        // The limit of 60 s machine time ends the loop if bytes were lost; 1700 bytes at 2400
        // bit/s need only about 7 s.
        while (got.size() < in.size() && sim_now_us() < 60000000u) {
            while (com_rx_count())
                got += (char)com_getc();
            com_puts("ab");                     // output goes on meanwhile
            line_run(5000);
        }
        EXPECT_EQ(got, in) << "type " << c.type << " divisor " << c.div;
        EXPECT_EQ(sim_uart_overruns(1), 0u);
        com_close();
    }
}

TEST(ComUart, CallerPausesOutputWithCtrlS)
{
    open_remote();
    sim_line_send(1, "\x13", 1);
    line_run(1000);                             // a lone byte waits for the FIFO's time-out
    EXPECT_EQ(tx_held, 1);
    // The byte is accepted into the ring but must stay there until Ctrl-Q (11h) arrives.
    com_putc('a');
    line_run(5000);
    EXPECT_EQ(line_take(), "");
    sim_line_send(1, "\x11", 1);
    line_run(1000);
    EXPECT_EQ(tx_held, 0);
    line_run(200);
    EXPECT_EQ(line_take(), "a");
    EXPECT_EQ(com_rx_count(), 0) << "flow characters are not keys";
}

TEST(ComUart, ModemStatus)
{
    // Lost carrier gives 3, except when flow is 0 and clear-to-send is up, which gives 0. With
    // carrier present, clear-to-send down gives 1. The blocked flag follows clear-to-send alone.
    struct { int cts, dcd, flow; int16_t result; int16_t blocked; } cases[] = {
        { 1, 1, 1, 0, 0 }, { 1, 0, 1, 3, 0 }, { 1, 0, 0, 0, 0 },
        { 0, 1, 1, 1, 1 }, { 0, 0, 1, 3, 1 }, { 0, 0, 0, 3, 1 },
    };
    open_remote();
    for (auto &c : cases) {
        sim_line_modem(1, c.dcd, c.cts, 1, 0);
        cts_flow = (int16_t)c.flow;
        // Writes DTR and OUT2 without RTS, so the 0Bh read back below can only come from the
        // query.
        pc_outb(COM1 + 4, 0x09);
        EXPECT_EQ(com_modem_status(), c.result) << c.cts << c.dcd << c.flow;
        EXPECT_EQ(cts_blocked, c.blocked);
        EXPECT_EQ(dcd_state, c.dcd);
        EXPECT_EQ(dsr_state, 1);
        EXPECT_EQ(dtr_state, 1);
        EXPECT_EQ(sim_uart_peek(1, 4), 0x0B) << "every query raises RTS again";
    }
}

TEST(ComUart, LostLinkWhileWaitingEndsTheCall)
{
    open_remote();
    // Fills the ring so that the second com_puts has to wait, and it is in that wait that the lost
    // carrier is noticed.
    com_puts(pattern(2047).c_str());
    sim_line_modem(1, 0, 1, 0, 0);              // the caller hangs up mid-text
    com_puts("more text that cannot go");
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(remote_off, 1);
}

TEST(ComUart, DrainGivesUpWhenClearToSendStaysDown)
{
    open_remote();
    sim_line_modem(1, 1, 0, 1, 0);
    com_puts("stuck");
    drain_steps = 2;
    uint64_t t0 = sim_now_us();
    // 1 means the drain gave up with bytes still queued.
    EXPECT_EQ(com_tx_drain(), 1);
    EXPECT_EQ(cts_blocked, 1);
    uint64_t took = sim_now_us() - t0;
    // The time allowed scales with drain_steps in timer ticks of about 55 ms: with 2, at least 5 x
    // 2 x 55 = 550 ms and less than 660 ms.
    EXPECT_GE(took, 5u * 2 * 55000);
    EXPECT_LT(took, 6u * 2 * 55000);
}

}  // namespace
