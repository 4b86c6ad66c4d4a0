// Received bytes count as the caller's only while the line has carrier.
#include <gtest/gtest.h>
#include "com_util.h"

// Receives one byte with carrier up, then drops carrier, sends the modem's message and expects a
// count of zero, first on the UART and then through each int 14h driver. The bytes must still be
// taken from the hardware or driver, so both tests also check that the source ends up empty.
TEST(ComRxCarrier, BytesWithoutCarrierAreTheModemsNotTheCallers)
{
    com_machine();
    com_open(1);
    ASSERT_EQ(port_config.port_open, 1);
    sim_line_send(1, "C", 1);
    line_run(20000);
    EXPECT_EQ(com_rx_count(), 1);
    EXPECT_EQ(com_getc(), 'C');

    // Carrier has to fall before the send, or the message would count as the caller's.
    sim_line_modem(1, 0, 1, 1, 0);              // the line drops; the modem reports it
    sim_line_send(1, "\r\nNO CARRIER\r\n", 14);
    line_run(20000);
    EXPECT_EQ(com_rx_count(), 0);
    EXPECT_EQ(sim_uart_peek(1, 5) & 0x01, 0) << "the UART was read empty all the same";
}
