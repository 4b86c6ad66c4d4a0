/* com_left_test.cc -- the UART as the program before left it, a 16550 whose FIFO
 * does not work, and port arguments that name no UART. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "com_util.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"

namespace {

/* A remote call from DOOR.SYS on COM1, on a UART another program left in
 * `left` (sim_uart_left's form). */
int16_t call_on(const char *left, const char *port_arg = 0, int type = UART_16550A)
{
    door_machine();
    com_tx_reset();
    uart_wire(1, "test");
    sim_uart_type(1, type);
    if (left)
        EXPECT_EQ(sim_uart_left(1, left), 0) << left;
    int16_t r = open_remote_call(port_arg);
    if (!r) {
        ansi_flag = 0;
        com_tx_drain();
        line_run(100000);
        line_take();
    }
    return r;
}

uint16_t divisor_now(void) { return (uint16_t)(sim_uart_peek(1, 9) << 8 | sim_uart_peek(1, 8)); }

/* A UART left with its divisor latch open: the call runs, and the UART is
 * given back with its speed whole and everything else as it was found. */
TEST(ComLeft, UartIsTakenAndGivenBackAsFound)
{
    struct { const char *left; uint8_t lcr, ier, fifo; } cases[] = {
        { "dlab,div=384", 0x83, 0x00, 0x00 },           // 300 bit/s, DLAB still set
        { "div=12,ier=0f,fcr=c1,mcr=0b,rx=3", 0x03, 0x0F, 0xC0 },
        { "dlab,div=1,ier=05,fcr=c7", 0x83, 0x05, 0xC0 },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_EQ(call_on(c.left), 0) << door_port_problem;
        uint16_t div = divisor_now();
        door_puts("Speaking to the Elderon\r\n");
        EXPECT_EQ(com_tx_drain(), 0);
        line_run(100000);
        EXPECT_EQ(line_take(), "Speaking to the Elderon\r\n");
        door_close();
        EXPECT_EQ(divisor_now(), div) << "the divisor whole";
        EXPECT_EQ(sim_uart_peek(1, 3), c.lcr);
        EXPECT_EQ(sim_uart_peek(1, 1), c.ier);
        EXPECT_EQ(sim_uart_peek(1, 2) & 0xC0, c.fifo);
        EXPECT_EQ(sim_uart_peek(1, 4), 0x0B) << "DTR stays up for the BBS";
    }
}

/* A 16550 without the A says its FIFO is on (IIR bits 7-6 read 10b) but
 * has one holding register: fifteen bytes a burst would lose fourteen. */
TEST(ComLeft, BrokenFifoIsNoFifo)
{
    ASSERT_EQ(call_on(0, 0, UART_16550), 0);
    EXPECT_EQ(fifo_burst, 1);
    std::string text = pattern(659);
    door_puts(text.c_str());
    EXPECT_EQ(com_tx_drain(), 0);
    line_run(100000);
    EXPECT_TRUE(line_take() == text);
    door_status_page();
    door_status_page();                         // Alt-H twice: the port page
    EXPECT_EQ(screen_row(24).substr(19, 20), " Uart   : 8250/16450") << screen_row(24);
    door_close();
}

/* Only hex digits name a base, and a base where no UART answers is
 * refused before anything is written there: the DMA controller at 0 keeps
 * its registers. */
TEST(ComLeft, PortArgumentMustNameAUart)
{
    struct { const char *arg; int16_t code; const char *said; } cases[] = {
        { "PORT:0:4", 10, "No UART at 0h (PORT:0:4): give the caller's port as PORT:AAAA:X or PORT:F:n" },
        { "PORT:8:4", 10, "No UART at 8h (PORT:8:4)" },
        { "PORT:60:4", 10, "No UART at 60h (PORT:60:4)" },
        { "PORT::4", 7, "" },
        { "PORT:3G8:4", 7, "" },
        { "PORT:3F8 :4", 7, "" },
        { "PORT:3E8:4", 10, "No UART at 3E8h (PORT:3E8:4)" },
        { "port:3f8:4", 0, "" },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.arg);
        door_port_problem[0] = 0;
        uint16_t dma[8];
        door_machine();
        for (int i = 0; i < 8; i++)
            dma[i] = sim_dma_register(i);
        int16_t r = call_on(0, c.arg);
        EXPECT_EQ(r, c.code);
        EXPECT_EQ(std::string(door_port_problem).substr(0, strlen(c.said)), c.said);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(sim_dma_register(i), dma[i]) << "DMA register " << i;
        if (!r)
            door_close();
    }
}

/* An 8250 has no scratch register: loop mode tells it from an empty port. */
TEST(ComLeft, EightBitUartIsFoundByLoopMode)
{
    ASSERT_EQ(call_on("mcr=03", "PORT:3F8:4", UART_8250), 0) << door_port_problem;
    door_close();
    EXPECT_EQ(sim_uart_peek(1, 4), 0x0B);
}

}  // namespace
