// Carrier watch, DTR and the off-hook after a lost call.
#include <gtest/gtest.h>
#include "com_util.h"

namespace {

// The timer hook's calls, without the hook: n ticks of periodic work.
int16_t ticks(int n)
{
    int16_t ended = 0;
    // Stops at the first tick that reports the end of the call, so no further tick can act on a
    // call already over.
    for (int i = 0; i < n && !ended; i++)
        ended = com_carrier_watch();
    return ended;
}

TEST(ComCarrier, TenScatteredDropsEndTheCall)
{
    com_machine();
    com_open(1);
    EXPECT_EQ(ticks(9), 0);
    for (int drop = 1; drop <= 10; drop++) {
        // Carrier is lost just long enough for one sample and then comes back, so each round adds
        // a single miss.
        sim_line_modem(1, 0, 1, 1, 0);
        int16_t ended = ticks(drop == 1 ? 1 : 9);     // first sample on the tenth tick, then every ninth
        EXPECT_EQ(carrier_misses, drop);
        EXPECT_EQ(ended, drop == 10);
        sim_line_modem(1, 1, 1, 1, 0);
        // 180 ticks are exactly twenty samples. Being a multiple of nine, they leave the sampling
        // in step, and the next drop is again seen on the ninth tick.
        if (drop < 10)
            EXPECT_EQ(ticks(9 * 20), 0) << "carrier back: misses are kept";
    }
    EXPECT_EQ(exit_reason, 1);
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(remote_off, 1);
}

TEST(ComCarrier, LocalCallNeverSamples)
{
    com_machine();
    caller_info.local_mode = 1;
    com_open(0);
    sim_line_modem(1, 0, 1, 1, 0);
    EXPECT_EQ(ticks(500), 0);
    EXPECT_EQ(carrier_misses, 0);
    // Reading the modem status register clears its change bits. The carrier-change bit (08h) still
    // being set shows that no sample touched the port.
    EXPECT_EQ(sim_uart_peek(1, 6) & 0x08, 0x08) << "MSR never read";
}

TEST(ComCarrier, ClosedPortIsNeverSampled)
{
    com_machine();
    // Carrier has to be gone before com_open, which decides from it whether to open the port.
    sim_line_modem(1, 0, 1, 1, 0);
    com_open(1);                // no carrier at the start: the port stays closed
    ASSERT_EQ(port_config.port_open, 0);
    EXPECT_EQ(ticks(500), 0);
    EXPECT_EQ(carrier_misses, 0);
    com_close();
}

TEST(ComCarrier, OffHookSequence)
{
    com_machine();
    com_open(1);
    // Empties the record of sent bytes, so that the later check sees the off-hook command alone.
    line_take();
    uint64_t t0 = sim_now_us();
    com_offhook();
    sim_line_event ev[16];
    int n = sim_line_events(1, ev, 16);
    int low = -1;
    // Finds the first event with DTR low after the call began; earlier ones belong to the opening.
    // The event after it must be DTR going high again, with no byte sent in between.
    for (int i = 0; i < n; i++)
        if (ev[i].us >= t0 && !ev[i].dtr && low < 0)
            low = i;
    ASSERT_GE(low, 0);
    ASSERT_GT(n, low + 1);
    EXPECT_EQ(ev[low + 1].dtr, 1);
    EXPECT_EQ(ev[low + 1].us - ev[low].us, 2000000u) << "DTR low for 2 s";
    EXPECT_EQ(ev[low + 1].sent, ev[low].sent);
    line_run(10000);
    EXPECT_EQ(line_take(), "ATH1\r");
    EXPECT_GE(sim_now_us() - ev[low + 1].us, 1000000u) << "1 s before the command";
}

TEST(ComCarrier, OffHookOnAClosedPortDoesNothing)
{
    com_machine();
    sim_line_event ev[16];
    // The number of events is noted before the call, so any change of the line, even a brief DTR
    // pulse, would raise it.
    int n = sim_line_events(1, ev, 16);
    com_offhook();
    EXPECT_EQ(sim_line_events(1, ev, 16), n);
    line_run(10000);
    EXPECT_EQ(line_take(), "");
}

TEST(ComCarrier, EmptyModemCommandStillSendsItsFirstByte)
{
    com_machine();
    com_open(1);
    com_send_modem("");
    line_run(1000);
    // The single NUL needs an explicit length, since "" would compare as no bytes at all.
    EXPECT_EQ(line_take(), std::string(1, '\0'));
    EXPECT_EQ(drain_steps, 5);
    EXPECT_EQ(cts_flow, 0);
}

TEST(ComCarrier, FossilDriverPaths)
{
    com_machine();
    // The driver must be in place before com_open, which looks for it when the port setting asks
    // for F.
    ASSERT_EQ(sim_int14_install(SIM_INT14_FOSSIL, 1, 0), 0);
    ASSERT_EQ(com_parse_port("PORT:F:1"), 0);
    com_open(caller_info.com_port);
    com_puts("over ");
    com_putc('x');
    line_run(1000);             // the driver's buffer goes at the line's rate
    EXPECT_EQ(line_take(), "over x");
    EXPECT_EQ(com_rx_count(), 0) << "FFFFh look-ahead: nothing waits";
    sim_line_send(1, "k", 1);
    EXPECT_NE(com_rx_count(), 0);
    EXPECT_EQ(com_getc(), 'k');
    EXPECT_EQ(com_modem_status(), 0);
    com_dtr_low();
    EXPECT_EQ(dtr_state, 0);
    EXPECT_EQ(sim_line_dtr(1), 0);
    com_dtr_high();
    EXPECT_EQ(sim_line_dtr(1), 1);
    EXPECT_EQ(ticks(10), 0);
    sim_line_modem(1, 0, 1, 1, 0);
    // The ten ticks before have taken the first sample, so 90 more give ten samples nine ticks
    // apart, and the tenth miss ends the call.
    EXPECT_EQ(ticks(90), 1) << "carrier from function 03h";
    com_close();
}

}  // namespace
