// Port selection, start-up and shut-down of the serial layer.
#include <gtest/gtest.h>
#include "com_util.h"

namespace {

// Drives port selection, opening and closing on a simulated PC and reads the outcome from globals
// and modelled hardware. com_parse_port turns an argument into port_config and caller_info,
// com_open then arms the port and installs the hooks, and com_close undoes this. Those globals
// outlive a test, so each case starts with com_machine, which wires COM1 with carrier up and
// clears the transmit ring and the end-of-call flags. Code 7 marks a malformed argument and code 8
// an absent driver; both leave the caller in local mode.
TEST(ComPort, ArgumentForms)
{
    struct {
        const char *arg;
        int16_t code;
        uint16_t base;
        uint8_t vec, eoi, mask;
    } cases[] = {
        { "PORT:2F8:3", 0, 0x2F8, 0x0B, 0x63, 0x08 },
        { "port:3e8:10", 0, 0x3E8, 0x72, 0x62, 0x04 },
        { "PORT:3F8:4junk", 7, 0, 0, 0, 0 },
        { "PORT:3F8:x", 7, 0, 0, 0, 0 },                 // no number: no IRQ
        { "PORT:3F8", 7, 0, 0, 0, 0 },
        { "PORT:3F8:16", 7, 0, 0, 0, 0 },
        { "PORT:1:2:3", 7, 0, 0, 0, 0 },
    };
    for (auto &c : cases) {
        com_machine();
        // com_machine does not assign port_config itself; without this, port_override left at 1 by
        // the first row would satisfy the second row's check.
        port_config = port_settings();
        port_config.fossil_open_function = 0x1C00;
        caller_info.com_port = 1;
        EXPECT_EQ(com_parse_port(c.arg), c.code) << c.arg;
        // The zeros in a refused row are fillers, so only the fall-back to local mode is checked.
        if (c.code) {
            EXPECT_EQ(caller_info.local_mode, 1) << c.arg;
            continue;
        }
        EXPECT_EQ(port_config.uart_base, c.base) << c.arg;
        EXPECT_EQ(port_config.irq_vector, c.vec) << c.arg;
        EXPECT_EQ(port_config.eoi_command, c.eoi) << c.arg;
        EXPECT_EQ(port_config.pic_mask_bit, c.mask) << c.arg;
        EXPECT_EQ(port_config.port_override, 1) << c.arg;
        EXPECT_EQ(caller_info.local_mode, 0) << c.arg;
    }
}

TEST(ComPort, NoPortArgumentChangesNothing)
{
    // A null pointer, an empty string, a bare port name and a prefix spelt with a zero are all
    // passed over as somebody else's argument, not reported as malformed.
    const char *args[] = { 0, "", "COM1", "P0RT:3F8:4" };
    for (const char *a : args) {
        com_machine();
        EXPECT_EQ(com_parse_port(a), 0);
        // Code 0 is also what a good port argument returns; port_override tells the two apart.
        EXPECT_EQ(port_config.port_override, 0);
        EXPECT_EQ(caller_info.com_port, 1);
    }
    // With no override, com_open fills in COM1's own values: IRQ 4 gives vector 08h+4 = 0Ch.
    com_open(1);
    EXPECT_EQ(port_config.uart_base, 0x3F8) << "COM defaults";
    EXPECT_EQ(port_config.irq_vector, 0x0C);
}

TEST(ComPort, OverrideBeatsTheDropFilesPort)
{
    com_machine();
    uart_wire(2, "test");
    EXPECT_EQ(com_parse_port("PORT:2F8:3"), 0);
    // Asks for COM1, as a drop file would, after the argument has chosen COM2's address.
    com_open(1);
    EXPECT_EQ(port_config.port_open, 1);
    // Modem control 0Bh is DTR (01h), RTS (02h) and OUT2 (08h), the last of which lets the UART's
    // interrupt through on a PC. COM1 still shows 03h, without OUT2.
    EXPECT_EQ(sim_uart_peek(2, 4), 0x0B);
    EXPECT_EQ(sim_uart_peek(1, 4), 0x03) << "COM1 untouched";
    EXPECT_EQ(sim_pic_imr(0) & 0x08, 0);
}

TEST(ComPort, DriversAbsentGiveCode8)
{
    // Well-formed arguments, short and long, with no INT 14h driver installed to answer them.
    const char *args[] = { "PORT:F:1", "PORT:FOSSIL:2", "PORT:D:1", "PORT:D:0" };
    for (const char *a : args) {
        com_machine();
        EXPECT_EQ(com_parse_port(a), 8) << a;
        EXPECT_EQ(caller_info.local_mode, 1);
        EXPECT_EQ(port_config.fossil_flag, 0);
        EXPECT_EQ(port_config.port_open, 0);
    }
}

TEST(ComPort, FossilDetection)
{
    for (int old = 0; old <= 1; old++) {
        com_machine();
        uart_wire(2, "test");
        ASSERT_EQ(sim_int14_install(SIM_INT14_FOSSIL, 2, old), 0);
        // Detecting an old driver overwrites this with 0400h, so each pass starts again from the
        // newer function.
        port_config.fossil_open_function = 0x1C00;
        EXPECT_EQ(com_parse_port("PORT:FOSSIL:2"), 0);
        EXPECT_EQ(caller_info.com_port, 1) << "COM2 is driver port 1";
        EXPECT_EQ(driver_kind(), com_fossil);
        // Parsing alone has already opened the driver; com_open comes later.
        EXPECT_EQ(port_config.port_open, 1);
        EXPECT_EQ(port_config.fossil_open_function, old ? 0x0400 : 0x1C00);
        com_open(caller_info.com_port);
        com_close();
        uint16_t ax[64];
        int n = sim_int14_calls(ax, 64);
        ASSERT_GE(n, 2);
        // The high byte of AX is the function number. The flush (08h) has to precede the
        // de-initialise call, 1Dh or 05h to match the opening function.
        EXPECT_EQ(ax[n - 2] >> 8, 0x08) << "output flushed first";
        EXPECT_EQ(ax[n - 1], old ? 0x0500 : 0x1D00);
    }
}

TEST(ComPort, DigiBoardDetection)
{
    com_machine();
    ASSERT_EQ(sim_int14_install(SIM_INT14_DIGI, 1, 0), 0);
    EXPECT_EQ(com_parse_port("PORT:DIGI:1"), 0);
    // Unlike the FOSSIL case, where 2 becomes driver port 1, the number is not reduced by one.
    EXPECT_EQ(caller_info.com_port, 1) << "the DigiBoard port is the number given";
    EXPECT_EQ(driver_kind(), com_digiboard);
    EXPECT_EQ(port_config.port_open, 1);
    EXPECT_EQ(port_config.digi_output_mark, LINE_BUF);
    uint16_t ax[64];
    int n = sim_int14_calls(ax, 64);
    // Detection and opening take exactly four driver calls, in this order.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(ax[0], 0x06FF);
    EXPECT_EQ(ax[1], 0x2001);
    EXPECT_EQ(ax[2] >> 8, 0x09);
    EXPECT_EQ(ax[3] >> 8, 0x12);
}

TEST(ComPort, LocalCallHooksButNeverTouchesTheUart)
{
    com_machine();
    caller_info.local_mode = 1;
    pc_vector before[4] = { pc_get_vector(0x08), pc_get_vector(0x10), pc_get_vector(0x21),
                            pc_get_vector(0x23) };
    sim_line_event ev[8];
    // The count of line events before the open; an equal count after the close shows that no modem
    // line moved in between.
    int events = sim_line_events(1, ev, 8);
    com_open(0);
    EXPECT_EQ(port_config.hooks_installed, 1);
    EXPECT_NE(pc_get_vector(0x08), before[0]);
    EXPECT_NE(pc_get_vector(0x10), before[1]);
    EXPECT_NE(pc_get_vector(0x21), before[2]);
    EXPECT_NE(pc_get_vector(0x23), before[3]);
    com_putc('x');
    com_puts("hello");
    EXPECT_EQ(com_tx_drain(), 0);
    com_close();
    EXPECT_EQ(pc_get_vector(0x08), before[0]);
    EXPECT_EQ(pc_get_vector(0x10), before[1]);
    EXPECT_EQ(pc_get_vector(0x21), before[2]);
    EXPECT_EQ(pc_get_vector(0x23), before[3]);
    EXPECT_EQ(sim_line_events(1, ev, 8), events);
    EXPECT_EQ(sim_uart_peek(1, 1), 0x00);
    EXPECT_EQ(sim_uart_peek(1, 4), 0x03);
    // Gives 10 ms of machine time, so a byte wrongly handed to the UART would have reached the
    // line.
    line_run(10000);
    EXPECT_EQ(line_take(), "");
}

TEST(ComPort, RemoteOpenArmsTheUartAndCloseRestoresIt)
{
    // The second pass closes with the caller already marked as gone.
    for (int lost = 0; lost <= 1; lost++) {
        com_machine();
        uint8_t imr = sim_pic_imr(0);
        pc_vector irq = pc_get_vector(0x0C);
        com_open(1);
        EXPECT_EQ(port_config.port_open, 1);
        EXPECT_EQ(sim_uart_peek(1, 4), 0x0B);
        // Interrupt enable 0Dh is received data (01h), line status (04h) and modem status (08h);
        // the transmit interrupt (02h) is off.
        EXPECT_EQ(sim_uart_peek(1, 1), 0x0D);
        EXPECT_EQ(fifo_burst, 15);
        // Only bit 4, IRQ 4, is unmasked; the other lines keep their state.
        EXPECT_EQ(sim_pic_imr(0), imr & ~0x10);
        EXPECT_NE(pc_get_vector(0x0C), irq);
        EXPECT_EQ(port_config.saved_uart_state[1], 0x0B);
        com_puts("bye");
        remote_off = (int16_t)lost;
        com_close();
        line_run(1000);
        if (!lost)
            EXPECT_EQ(line_take(), "bye") << "the close drains";
        EXPECT_EQ(sim_uart_peek(1, 4), lost ? 0x09 : 0x0B) << "DTR stays up for the BBS";
        EXPECT_EQ(sim_uart_peek(1, 1), 0x00);
        // The top two bits of the interrupt identification register read as set while a 16550A's
        // FIFO is on.
        EXPECT_EQ(sim_uart_peek(1, 2) & 0xC0, 0) << "FIFO off";
        EXPECT_EQ(sim_pic_imr(0), imr);
        EXPECT_EQ(pc_get_vector(0x0C), irq);
        EXPECT_EQ(port_config.port_open, 0);
        EXPECT_EQ(port_config.hooks_installed, 0);
    }
}

TEST(ComPort, EightBitUartHasNoFifo)
{
    com_machine(UART_8250);
    com_open(1);
    // An 8250 has a single holding register, so a longer burst would overwrite bytes not yet sent.
    EXPECT_EQ(fifo_burst, 1);
    com_close();
}

TEST(ComPort, CallWithoutCarrierIsOverAtOnce)
{
    com_machine();
    sim_line_modem(1, 0, 1, 1, 0);
    com_open(1);
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(remote_off, 1);
    EXPECT_EQ(port_config.port_open, 0);
    EXPECT_EQ(sim_line_dtr(1), 0);
    // The hooks go in even though the port stays closed, so com_close is still needed to take them
    // out.
    EXPECT_EQ(port_config.hooks_installed, 1);
    com_close();
}

TEST(ComPort, NoUartAtThePortEndsTheCallAtOnce)
{
    com_machine();
    com_open(2);                        /* COM2 has nothing wired: its ports read FFh */
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(remote_off, 1);
    EXPECT_EQ(port_config.port_open, 0);
    EXPECT_EQ(port_config.hooks_installed, 1);
    com_puts("nothing waits for a missing UART");
    // Returns 0, not the 1 of a drain that gave up: nothing was queued.
    EXPECT_EQ(com_tx_drain(), 0);
    com_close();
    EXPECT_EQ(port_config.hooks_installed, 0);
}

TEST(ComPort, PortOutsideOneToFourStaysClosed)
{
    com_machine();
    com_open(5);
    EXPECT_EQ(port_config.port_open, 0);
    // A number out of range is just left closed; unlike a missing UART, it does not end the call.
    EXPECT_EQ(call_ending, 0);
    com_puts("nothing");
    EXPECT_EQ(com_tx_free(), 0);
    com_close();
    EXPECT_EQ(sim_uart_peek(1, 4), 0x03);
}

}  // namespace
