// The UART model driven through its ports, with a stepped clock and a test line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include "pc/pc.h"
#include "pc/sim/sim.h"
#include "pc/sim/uart.h"

namespace {

const uint16_t B = 0x3F8;

void fresh(int type = UART_16550A)
{
    sim_reset();
    sim_clock_manual(1);
    ASSERT_EQ(uart_wire(1, "test"), 0);
    sim_uart_type(1, type);
}

void set_divisor(uint16_t div)
{
    pc_outb(B + 3, 0x83);
    pc_outb(B + 0, (uint8_t)div);
    pc_outb(B + 1, (uint8_t)(div >> 8));
    pc_outb(B + 3, 0x03);
}

std::string received()
{
    char buf[4096];
    int n = sim_line_recv(1, buf, sizeof buf);
    return std::string(buf, n);
}

TEST(UartModel, UnwiredPortsReadFF)
{
    sim_reset();
    for (uint16_t p = B; p < B + 8; p++)
        EXPECT_EQ(pc_inb(p), 0xFF) << p;
    EXPECT_EQ(pc_inb(0x2F8 + 5), 0xFF);
}

TEST(UartModel, DivisorLatchAndScratch)
{
    fresh();
    EXPECT_EQ(pc_inb(B + 3), 0x03);
    pc_outb(B + 3, 0x83);
    EXPECT_EQ(pc_inb(B + 0), 1) << "the divisor the BBS left";
    pc_outb(B + 0, 0x30);
    pc_outb(B + 1, 0x00);
    EXPECT_EQ(pc_inb(B + 0), 0x30);
    pc_outb(B + 3, 0x03);
    pc_outb(B + 1, 0xFF);
    EXPECT_EQ(pc_inb(B + 1), 0x0F) << "IER keeps four bits";
    pc_outb(B + 7, 0x5A);
    EXPECT_EQ(pc_inb(B + 7), 0x5A);

    fresh(UART_8250);
    pc_outb(B + 7, 0x5A);
    EXPECT_EQ(pc_inb(B + 7), 0xFF) << "an 8250 has no scratch register";
}

TEST(UartModel, CharacterTimeFollowsTheDivisor)
{
    struct { uint16_t div; uint64_t us; } cases[] = { { 1, 87 }, { 48, 4167 } };
    for (auto &c : cases) {
        fresh();
        set_divisor(c.div);
        pc_outb(B, 'A');
        EXPECT_EQ(pc_inb(B + 5) & 0x60, 0x20) << "THR empty, shift register busy";
        sim_step_us(c.us - 2);
        EXPECT_EQ(received(), "");
        sim_step_us(3);
        EXPECT_EQ(received(), "A");
        EXPECT_EQ(pc_inb(B + 5) & 0x60, 0x60);
    }
}

TEST(UartModel, LoopModeWiresOutputsToInputs)
{
    fresh();
    pc_outb(B + 4, 0x10 | 0x01);        // loop, DTR only
    pc_inb(B + 6);
    EXPECT_EQ(pc_inb(B + 6) & 0xF0, 0x20) << "DTR shows as DSR";
    pc_outb(B + 4, 0x10 | 0x0B);
    EXPECT_EQ(pc_inb(B + 6), 0xB0 | 0x09) << "CTS and DCD rose, with their deltas";
    EXPECT_EQ(pc_inb(B + 6), 0xB0) << "deltas clear on read";
    pc_outb(B, 'x');
    sim_step_us(100);
    EXPECT_EQ(pc_inb(B + 5) & 1, 1);
    EXPECT_EQ(pc_inb(B), 'x');
    EXPECT_EQ(received(), "") << "nothing reaches the line in loop mode";
}

TEST(UartModel, FifoPresenceAndTriggerLevel)
{
    fresh(UART_8250);
    pc_outb(B + 2, 0xC1);
    EXPECT_EQ(pc_inb(B + 2), 0x01) << "no FIFO bits on an 8250";

    fresh();
    pc_outb(B + 2, 0xC1);
    EXPECT_EQ(pc_inb(B + 2), 0xC1);
    pc_outb(B + 1, 0x01);
    sim_line_send(1, "0123456789abc", 13);
    sim_step_us(13 * 87 + 10);
    EXPECT_EQ(pc_inb(B + 2), 0xC1) << "13 bytes stay below the trigger of 14";
    sim_step_us(4 * 87 + 10);
    EXPECT_EQ(pc_inb(B + 2), 0xCC) << "character time-out";
    sim_line_send(1, "d", 1);
    sim_step_us(90);
    EXPECT_EQ(pc_inb(B + 2), 0xC4);
    std::string got;
    while (pc_inb(B + 5) & 1)
        got += (char)pc_inb(B);
    EXPECT_EQ(got, "0123456789abcd");
    EXPECT_EQ(pc_inb(B + 2), 0xC1);
}

TEST(UartModel, OverrunAndPriorities)
{
    fresh(UART_16450);
    pc_outb(B + 1, 0x0F);
    sim_line_send(1, "ab", 2);
    sim_step_us(200);
    EXPECT_EQ(sim_uart_overruns(1), 1u);
    EXPECT_EQ(pc_inb(B + 2), 0x06) << "line status first";
    EXPECT_EQ(pc_inb(B + 5) & 0x03, 0x03) << "data ready, overrun";
    EXPECT_EQ(pc_inb(B + 2), 0x04) << "then received data";
    EXPECT_EQ(pc_inb(B), 'b') << "an 8250-style holding register keeps the newer byte";
    EXPECT_EQ(pc_inb(B + 2), 0x02) << "then transmitter empty";
    EXPECT_EQ(pc_inb(B + 2), 0x01) << "reading IIR took it";
    sim_line_modem(1, 0, 1, 1, 0);
    EXPECT_EQ(pc_inb(B + 2), 0x00) << "modem status last";
    EXPECT_EQ(pc_inb(B + 6) & 0x8F, 0x08) << "carrier fell";
    EXPECT_EQ(pc_inb(B + 2), 0x01);
}

TEST(UartModel, InterruptLineIsGatedByOut2)
{
    fresh();
    pc_outb(0x21, 0xFF);                // masked: requests still latch in IRR
    pc_outb(B + 1, 0x01);
    pc_outb(B + 4, 0x03);
    sim_line_send(1, "k", 1);
    sim_step_us(100);
    EXPECT_EQ(sim_pic_irr(0) & 0x10, 0) << "OUT2 off: no IRQ4";
    pc_outb(B + 4, 0x0B);
    EXPECT_EQ(sim_pic_irr(0) & 0x10, 0x10);

    ASSERT_EQ(uart_wire(2, "test"), 0);
    pc_outb(0x2F8 + 1, 0x02);
    pc_outb(0x2F8 + 4, 0x08);
    EXPECT_EQ(sim_pic_irr(0) & 0x08, 0x08) << "COM2 on IRQ3";
}

TEST(UartModel, CallerSendsOnlyWhileRtsIsUp)
{
    fresh();
    pc_outb(B + 2, 0xC1);
    pc_outb(B + 4, 0x09);
    sim_line_send(1, "hold", 4);
    sim_step_us(1000);
    EXPECT_EQ(pc_inb(B + 5) & 1, 0);
    pc_outb(B + 4, 0x0B);
    sim_step_us(4 * 87 + 5);
    std::string got;
    while (pc_inb(B + 5) & 1)
        got += (char)pc_inb(B);
    EXPECT_EQ(got, "hold");
}

TEST(UartModel, TransmitFifoSendsBackToBack)
{
    fresh();
    pc_outb(B + 2, 0xC1);
    for (int i = 0; i < 18; i++)        // the shift register and 16 in the FIFO; the 18th is lost
        pc_outb(B, (uint8_t)('a' + i));
    sim_step_us(1440);
    EXPECT_EQ(received(), "abcdefghijklmnop");
    sim_step_us(40);
    EXPECT_EQ(received(), "q") << "17 characters in 17 character times";
    sim_step_us(200);
    EXPECT_EQ(received(), "");
}

TEST(UartModel, TelnetLine)
{
    sim_reset();
    sim_clock_manual(1);
    ASSERT_EQ(uart_wire(1, "telnet:test"), 0);
    const uint8_t hello[] = { 255, 251, 1, 255, 251, 3, 255, 253, 0, 255, 251, 0 };
    std::string neg = received();
    EXPECT_EQ(neg, std::string((const char *)hello, sizeof hello)) << "WILL ECHO, WILL SGA, DO and WILL BINARY";

    const uint8_t in[] = { 'a', 255, 253, 1, 'b', 255, 255, 13, 0, 'c', 13, 10, 255, 250, 24, 1, 255, 240,
                           255, 253, 24, 13 };
    sim_line_send(1, in, sizeof in);
    pc_outb(B + 2, 0xC1);
    sim_step_us(3000);
    std::string got;
    while (pc_inb(B + 5) & 1)
        got += (char)pc_inb(B);
    EXPECT_EQ(got, std::string("ab\xff\r" "c\r\r", 7));
    const uint8_t wont[] = { 255, 252, 24 };
    EXPECT_EQ(received(), std::string((const char *)wont, 3)) << "only the unknown option is refused";

    pc_outb(B, 0xFF);
    sim_step_us(100);
    EXPECT_EQ(received(), "\xff\xff");
}

}  // namespace

namespace {

// A caller on a socket who hangs up with bytes still on their way: the
// carrier goes at once, whatever the line still holds for the UART, and
// the machine's waits sleep afterwards instead of waking on the dead socket.
TEST(UartModel, HangUpIsTheCarriersEndWhateverIsQueued)
{
    for (int rts : { 1, 0 }) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        int big = 1 << 20;
        setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        sim_reset();
        char wiring[32];
        snprintf(wiring, sizeof wiring, "fd:%d", sv[1]);
        ASSERT_EQ(uart_wire(1, wiring), 0);
        set_divisor(48);                        // 2400 bit/s
        pc_outb(B + 4, rts ? 0x0B : 0x09);
        static char paste[64 * 1024];
        memset(paste, 'p', sizeof paste);
        fcntl(sv[0], F_SETFL, O_NONBLOCK);
        ssize_t n = write(sv[0], paste, sizeof paste);
        ASSERT_GT(n, 16 * 1024);
        pc_delay_ms(20);
        EXPECT_EQ(pc_inb(B + 6) & 0x80, 0x80) << "carrier while connected";
        close(sv[0]);
        uint64_t t0 = sim_now_us();
        while (!(pc_inb(B + 6) & 0x08) && sim_now_us() - t0 < 5000000u)
            pc_delay_ms(5);
        EXPECT_LT(sim_now_us() - t0, 500000u) << "carrier dropped late, RTS " << rts;
        EXPECT_EQ(pc_inb(B + 6) & 0x80, 0);

        struct timespec a, b;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        pc_delay_ms(300);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        long cpu_us = (b.tv_sec - a.tv_sec) * 1000000L + (b.tv_nsec - a.tv_nsec) / 1000;
        EXPECT_LT(cpu_us, 100000L) << "a 300 ms wait after the hang-up spun";
        uart_shutdown();
    }
}

}  // namespace

namespace {

std::string rx_all(uint16_t base = B)
{
    std::string got;
    while (pc_inb(base + 5) & 1)
        got += (char)pc_inb(base);
    return got;
}

// Parity and framing errors and a BREAK come with their byte: LSR shows
// them while that byte is at the top of the FIFO (once), the line-status
// interrupt comes first, and bit 7 tells of an error further down.
TEST(UartModel, LineErrorsTravelWithTheirByte)
{
    struct { uint8_t c, err; } cases[] = { { 'p', UART_LSR_PE }, { 'f', UART_LSR_FE }, { 0, LINE_BREAK } };
    for (auto &k : cases) {
        fresh();
        pc_outb(B + 2, 0xC1);
        pc_outb(B + 1, 0x05);
        sim_line_send(1, "a", 1);
        sim_line_error(1, k.c, k.err);
        sim_line_send(1, "b", 1);
        sim_step_us(3 * 87 + 10);
        EXPECT_EQ(pc_inb(B + 5), 0x80 | 0x60 | 0x01) << "an error further down the FIFO";
        EXPECT_EQ(pc_inb(B), 'a');
        EXPECT_EQ(pc_inb(B + 2) & 0x0F, 0x06) << "the bad byte at the top raises line status";
        EXPECT_EQ(pc_inb(B + 5), 0x80 | 0x60 | 0x01 | k.err);
        EXPECT_EQ(pc_inb(B + 5), 0x60 | 0x01) << "reported once";
        EXPECT_EQ(pc_inb(B), k.c);
        EXPECT_EQ(pc_inb(B + 5), 0x61);
        EXPECT_EQ(pc_inb(B), 'b');
    }

    fresh();                            // the caller's telnet Break key is a BREAK on the line
    ASSERT_EQ(uart_wire(1, "telnet:test"), 0);
    pc_outb(B + 2, 0xC1);
    const uint8_t brk[] = { 'x', 255, 243, 'y' };
    sim_line_send(1, brk, sizeof brk);
    sim_step_us(3 * 87 + 10);
    EXPECT_EQ(pc_inb(B), 'x');
    EXPECT_EQ(pc_inb(B + 5) & 0x1F, 0x19);
    EXPECT_EQ(pc_inb(B), 0);
    EXPECT_EQ(pc_inb(B), 'y');
}

// A caller who ignores RTS sends on at the line rate: RTS down holds
// nothing back, and an unread 16550A overruns after 16 bytes.
TEST(UartModel, CallerWhoIgnoresRtsSendsOn)
{
    fresh();
    pc_outb(B + 2, 0xC1);
    pc_outb(B + 4, 0x09);
    sim_line_ignore_rts(1, 1);
    sim_line_send(1, "0123456789abcdefghij", 20);
    sim_step_us(5 * 87);
    EXPECT_EQ(pc_inb(B + 5) & 1, 1) << "bytes with RTS down";
    sim_step_us(20 * 87);
    EXPECT_EQ(sim_uart_overruns(1), 4u);
    EXPECT_EQ(rx_all(), "0123456789abcdef");
}

// Modem inputs that move: a glitch holds a line low for its time and
// lets it rise again, with a delta each way.
TEST(UartModel, ModemLineGlitch)
{
    struct { uint8_t bit, delta; } cases[] = { { 0x80, 0x08 }, { 0x10, 0x01 }, { 0x20, 0x02 } };
    for (auto &k : cases) {
        fresh();
        pc_inb(B + 6);
        sim_line_glitch(1, k.bit, 100000);
        EXPECT_EQ(pc_inb(B + 6), (0xB0 & ~k.bit) | k.delta);
        sim_step_us(99000);
        EXPECT_EQ(pc_inb(B + 6), 0xB0 & ~k.bit) << "still down";
        sim_step_us(2000);
        EXPECT_EQ(pc_inb(B + 6), 0xB0 | k.delta) << "back up";
    }
}

// PC_COM1_HANGUP=dsr: a caller's hang-up drops CTS and DSR and leaves
// carrier up, as DOSBox's nullmodem does.
// A telnet caller who pastes a megabyte and hangs up: TCP brings the end
// of the connection only behind every byte sent before it, so the line
// takes the bytes in as they come and the hang-up is seen at once, not
// after the paste has crawled through at 2400 bit/s for an hour.
TEST(UartModel, PasteOverTcpThenHangUpDropsTheCarrierAtOnce)
{
    int l = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(l, (struct sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(l, 1), 0);
    ASSERT_EQ(getsockname(l, (struct sockaddr *)&a, &len), 0);
    int caller = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(caller, (struct sockaddr *)&a, sizeof a), 0);
    int node = accept(l, 0, 0);
    close(l);
    sim_reset();
    char wiring[32];
    snprintf(wiring, sizeof wiring, "fd:%d", node);
    ASSERT_EQ(uart_wire(1, wiring), 0);
    set_divisor(48);                            // 2400 bit/s
    pc_outb(B + 4, 0x0B);
    static char paste[1 << 20];
    memset(paste, 'p', sizeof paste);
    size_t sent = 0;
    while (sent < sizeof paste) {               // the node takes it in while it is sent
        fcntl(caller, F_SETFL, O_NONBLOCK);
        ssize_t n = write(caller, paste + sent, sizeof paste - sent);
        if (n > 0)
            sent += (size_t)n;
        pc_delay_ms(5);
    }
    EXPECT_EQ(pc_inb(B + 6) & 0x80, 0x80) << "carrier while connected";
    close(caller);
    uint64_t t0 = sim_now_us();
    while ((pc_inb(B + 6) & 0x80) && sim_now_us() - t0 < 5000000u)
        pc_delay_ms(5);
    EXPECT_LT(sim_now_us() - t0, 500000u) << "carrier dropped late";
    int got = 0;
    while ((pc_inb(B + 5) & 0x01) && got < 100) {
        pc_inb(B);
        got++;
    }
    EXPECT_LE(got, 1) << "bytes after the carrier's end";
    uart_shutdown();
}

TEST(UartModel, NullmodemHangUpDropsOnlyDsr)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    setenv("PC_COM1_HANGUP", "dsr", 1);
    sim_reset();
    sim_clock_manual(1);
    char wiring[32];
    snprintf(wiring, sizeof wiring, "fd:%d", sv[1]);
    ASSERT_EQ(uart_wire(1, wiring), 0);
    unsetenv("PC_COM1_HANGUP");
    EXPECT_EQ(pc_inb(B + 6) & 0xF0, 0xB0);
    close(sv[0]);
    for (int i = 0; i < 50 && (pc_inb(B + 6) & 0x20); i++) {
        usleep(2000);
        sim_step_us(2000);
    }
    EXPECT_EQ(pc_inb(B + 6) & 0xF0, 0x80) << "carrier stays, CTS and DSR fell";
    uart_shutdown();
}

// The shift register: TEMT only when the last bit has gone, and a byte
// still shifting is cut off by a new speed or format or by DTR falling.
TEST(UartModel, ShiftRegisterByteIsCutOffByReprogramming)
{
    enum { same_format, new_divisor, new_format, dtr_down };
    for (int how : { same_format, new_divisor, new_format, dtr_down }) {
        fresh();
        set_divisor(12);                        // 9600 bit/s: 1042 us a byte
        pc_outb(B, 'z');
        sim_step_us(500);
        EXPECT_EQ(pc_inb(B + 5) & 0x60, 0x20) << "THR empty, TEMT not yet";
        switch (how) {
        case same_format: pc_outb(B + 3, 0x03); pc_outb(B + 4, 0x0B); break;
        case new_divisor: set_divisor(6); break;
        case new_format: pc_outb(B + 3, 0x1B); break;
        case dtr_down: pc_outb(B + 4, 0x0A); break;
        }
        sim_step_us(1000);
        EXPECT_EQ(received(), how == same_format ? "z" : "") << how;
        EXPECT_EQ(sim_uart_tsr_lost(1), how == same_format ? 0u : 1u);
        EXPECT_EQ(pc_inb(B + 5) & 0x60, 0x60);
    }
}

int irq4_taken;
void count_irq4(struct regs *) { irq4_taken++; pc_outb(0x20, 0x20); }

// COM1 and COM3 on IRQ 4 with OUT2 set both drive the line: while COM3
// holds an interrupt, a new cause on COM1 makes no edge for the 8259A,
// and COM1 interrupts again only once both are served.  A UART can be
// put on another line.
TEST(UartModel, TwoUartsOnOneIrqLine)
{
    fresh();
    ASSERT_EQ(uart_wire(3, "test"), 0);
    irq4_taken = 0;
    pc_set_vector(0x0C, pc_make_vector(count_irq4));
    pc_outb(0x21, 0xA8);
    pc_outb(0x3E8 + 4, 0x08);
    pc_outb(0x3E8 + 1, 0x02);           // COM3: transmitter empty, left pending
    EXPECT_EQ(irq4_taken, 1);
    pc_outb(B + 4, 0x0B);
    pc_outb(B + 1, 0x02);               // COM1's cause, on a line already up
    EXPECT_EQ(irq4_taken, 1) << "no edge while COM3 holds the line";
    pc_inb(0x3E8 + 2);                  // COM3 served; COM1 still holds it
    pc_inb(B + 2);                      // both served: the line falls
    pc_outb(B + 1, 0x00);
    pc_outb(B + 1, 0x02);
    EXPECT_EQ(irq4_taken, 2) << "COM1's own edge";

    fresh();
    sim_uart_irq(1, 5);
    pc_outb(0x21, 0xFF);
    pc_outb(B + 4, 0x08);
    pc_outb(B + 1, 0x02);
    EXPECT_EQ(sim_pic_irr(0) & 0x30, 0x20) << "COM1 moved to IRQ 5";
}

}  // namespace

namespace {

// A telnet caller who floods option requests and never reads: the
// replies the line has no room for are dropped, the machine's time goes
// on, and once the caller's window has stayed shut for the line's write
// time-out the carrier is gone.
TEST(UartModel, TelnetCallerWhoNeverReadsIsALostCarrier)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int small = 4096;
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    sim_reset();
    sim_clock_manual(1);
    char wiring[40];
    snprintf(wiring, sizeof wiring, "telnet:fd:%d", sv[1]);
    ASSERT_EQ(uart_wire(1, wiring), 0);
    pc_outb(B + 2, 0xC1);
    fcntl(sv[0], F_SETFL, O_NONBLOCK);
    static uint8_t flood[3 * 20000];
    for (int i = 0; i < 20000; i++) {
        flood[3 * i] = 255;
        flood[3 * i + 1] = 253;                 // DO TERMINAL-TYPE: each asks for a WONT
        flood[3 * i + 2] = 24;
    }
    size_t off = 0;
    uint64_t gone = 0;
    for (int i = 0; i < 400 && !gone; i++) {
        if (off < sizeof flood) {
            ssize_t n = write(sv[0], flood + off, sizeof flood - off);
            if (n > 0)
                off += (size_t)n;
        }
        usleep(1000);
        sim_step_us(50000);
        if (!(pc_inb(B + 6) & 0x80))
            gone = sim_now_us();
    }
    EXPECT_GE(off, sizeof flood / 2) << "the machine went on reading the caller";
    EXPECT_GE(gone, LINE_WRITE_TIMEOUT_US) << "not before the write time-out";
    EXPECT_LT(gone, 3 * LINE_WRITE_TIMEOUT_US) << "carrier lost once the window stayed shut";
    close(sv[0]);
    uart_shutdown();
}

// A 16550 without the A: FCR bit 0 shows as IIR bits 7-6 = 10b, but the
// chip goes on with one holding register, which a burst overwrites.
TEST(UartModel, FifoThatIsNoFifo)
{
    fresh(UART_16550);
    pc_outb(B + 2, 0xC1);
    EXPECT_EQ(pc_inb(B + 2) & 0xC0, 0x80);
    for (int i = 0; i < 15; i++)
        pc_outb(B, (uint8_t)('a' + i));
    sim_step_us(20 * 87);
    EXPECT_EQ(received(), "ao") << "the shift register's byte and the last one written";
    sim_line_send(1, "xy", 2);
    sim_step_us(200);
    EXPECT_EQ(sim_uart_overruns(1), 1u) << "no receive FIFO either";
    pc_outb(B + 2, 0x00);
    EXPECT_EQ(pc_inb(B + 2) & 0xC0, 0x00);
}

// PC_COM1_LEFT: the divisor latch left open, an interrupt pending, bytes
// in the receive FIFO, as the program before left them.
TEST(UartModel, UartAsTheProgramBeforeLeftIt)
{
    fresh();
    ASSERT_EQ(sim_uart_left(1, "dlab,div=384,ier=0f,fcr=c1,mcr=0b,rx=5"), 0);
    EXPECT_EQ(pc_inb(B + 3), 0x83);
    EXPECT_EQ(pc_inb(B + 0), 0x80) << "reads give the divisor while DLAB is set";
    EXPECT_EQ(pc_inb(B + 1), 0x01);
    EXPECT_EQ(sim_pic_irr(0) & 0x10, 0x10) << "its interrupt is pending";
    pc_outb(B + 1, 0x00);
    EXPECT_EQ(sim_uart_peek(1, 9), 0x00) << "an IER write lands in the divisor";
    pc_outb(B + 3, 0x03);
    EXPECT_EQ(pc_inb(B + 1), 0x0F);
    std::string got;
    while (pc_inb(B + 5) & 1)
        got += (char)pc_inb(B);
    EXPECT_EQ(got, "befor");
    for (const char *bad : { "div=0", "ier=1ff", "rx=17", "lcr=3", "dlab=1", "div=x" })
        EXPECT_NE(sim_uart_left(1, bad), 0) << bad;
}

// PC_COM1_THRE_LOST: every nth transmitter-empty interrupt is taken away
// before the CPU sees it, as another program's read of IIR takes it.
TEST(UartModel, LostTransmitterInterrupt)
{
    fresh();
    sim_uart_lose_thre(1, 2);
    pc_outb(B + 1, 0x02);
    EXPECT_EQ(pc_inb(B + 2) & 0x0F, 0x02) << "the first comes";
    pc_outb(B, 'a');
    sim_step_us(100);
    EXPECT_EQ(pc_inb(B + 2) & 0x0F, 0x01) << "the second is taken away";
    EXPECT_EQ(pc_inb(B + 5) & 0x20, 0x20) << "though THR is empty";
    EXPECT_EQ(sim_uart_thre_lost(1), 1u);
    pc_outb(B + 1, 0x00);
    pc_outb(B + 1, 0x02);
    EXPECT_EQ(pc_inb(B + 2) & 0x0F, 0x02) << "switching it off and on raises it again";
}

// PC_COM1_GLITCH: modem inputs that drop on a schedule, from the wiring.
TEST(UartModel, ScheduledGlitches)
{
    fresh();
    ASSERT_EQ(sim_line_glitches(1, "dsr+dcd:600:3000:2"), 0);
    std::string seen;
    for (int ms = 0; ms < 10000; ms += 100) {
        sim_step_us(100000);
        seen += (pc_inb(B + 6) & 0xA0) == 0xA0 ? '-' : (pc_inb(B + 6) & 0xA0) ? '?' : '_';
    }
    std::string want(100, '-');
    want.replace(29, 6, "______");
    want.replace(59, 6, "______");
    EXPECT_EQ(seen, want);
    for (const char *bad : { "dsr:600", "ri:600:3000", "dsr:3000:600", "dsr:0:600" })
        EXPECT_NE(sim_line_glitches(1, bad), 0) << bad;
}

// PC_COM1_LINE_BPS: the caller's bytes come at the caller's rate; a UART
// set to another reads them with framing errors, as garbage, and sends
// the caller garbage.
TEST(UartModel, LineWithARateOfItsOwn)
{
    fresh();
    sim_line_rate(1, 2400);
    set_divisor(48);                    // 2400: bytes as sent, at 4.17 ms each
    sim_line_send(1, "ok", 2);
    sim_step_us(4100);
    EXPECT_EQ(pc_inb(B + 5) & 1, 0);
    sim_step_us(200);
    EXPECT_EQ(pc_inb(B + 5) & 0x09, 0x01);
    EXPECT_EQ(pc_inb(B), 'o');
    set_divisor(12);                    // 9600 against a 2400 line
    sim_line_send(1, "k", 1);
    sim_step_us(20000);
    uint8_t lsr = pc_inb(B + 5);
    EXPECT_EQ(lsr & 0x09, 0x09) << "framing error";
    pc_inb(B);
    sim_step_us(5000);
    pc_inb(B + 5);
    EXPECT_NE(pc_inb(B), 'k');
    received();
    pc_outb(B, 'z');
    sim_step_us(2000);
    std::string got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0], 'z');
}

// The system board answers at its own ports: the DMA controller's
// registers through the byte flip-flop, the keyboard controller's status.
TEST(UartModel, BoardDevicesAnswerAtTheirPorts)
{
    sim_reset();
    EXPECT_EQ(pc_inb(0x02), 0x00) << "channel 1's address, low byte";
    EXPECT_EQ(pc_inb(0x02), 0x00);
    EXPECT_EQ(pc_inb(0x05), 0xFF) << "channel 2's count as the BIOS left it";
    pc_outb(0x0C, 0);
    pc_outb(0x02, 0x34);
    pc_outb(0x02, 0x12);
    EXPECT_EQ(sim_dma_register(2), 0x1234);
    EXPECT_EQ(pc_inb(0x64), 0x14);
    EXPECT_EQ(pc_inb(0x102), 0xFF) << "nothing elsewhere";
}

}  // namespace
