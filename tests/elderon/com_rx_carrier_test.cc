// Received bytes count as the caller's only while the line has carrier.
#include <gtest/gtest.h>
#include "com_util.h"

// Sends one byte with carrier up and a modem's NO CARRIER message after it drops, first through
// the UART and then through each INT 14h driver. Only the first may be counted as input, yet the
// later bytes must still be taken off the hardware. Bytes arrive only as line_run advances the
// machine's clock.
TEST(ComRxCarrier, BytesWithoutCarrierAreTheModemsNotTheCallers)
{
    com_machine();
    com_open(1);
    ASSERT_EQ(port_config.port_open, 1);
    sim_line_send(1, "C", 1);
    line_run(20000);
    EXPECT_EQ(com_rx_count(), 1);
    EXPECT_EQ(com_getc(), 'C');

    sim_line_modem(1, 0, 1, 1, 0);              // the line drops; the modem reports it
    sim_line_send(1, "\r\nNO CARRIER\r\n", 14);
    line_run(20000);
    EXPECT_EQ(com_rx_count(), 0);
    // Bit 0 of the line status register is data ready.
    EXPECT_EQ(sim_uart_peek(1, 5) & 0x01, 0) << "the UART was read empty all the same";
}

TEST(ComRxCarrier, ThroughADriverTooBytesWithoutCarrierAreDropped)
{
    struct { int kind; const char *arg; } cases[] = {
        { SIM_INT14_FOSSIL, "PORT:F:1" }, { SIM_INT14_DIGI, "PORT:D:1" },
    };
    for (auto &k : cases) {
        com_machine();
        port_config = port_settings();
        port_config.fossil_open_function = 0x1C00;
        ASSERT_EQ(sim_int14_install(k.kind, 1, 0), 0);
        ASSERT_EQ(com_parse_port(k.arg), 0) << k.arg;
        com_open(caller_info.com_port);
        sim_line_send(1, "C", 1);
        line_run(20000);
        ASSERT_NE(com_rx_count(), 0) << k.arg;
        EXPECT_EQ(com_getc(), 'C') << k.arg;

        sim_line_modem(1, 0, 1, 1, 0);
        sim_line_send(1, "\r\nNO CARRIER\r\n", 14);
        line_run(20000);
        // Through a driver com_rx_count itself does the discarding, one byte a call, so the
        // message's 14 bytes need 14 calls.
        for (int i = 0; i < 14; i++)            // one byte taken and dropped at each look
            EXPECT_EQ(com_rx_count(), 0) << k.arg << " " << i;
        EXPECT_EQ(uart_line(1)->in_len, 0) << k.arg << ": the driver was read empty all the same";
    }
}
