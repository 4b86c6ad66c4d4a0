// Carrier watch, DTR and the off-hook after a lost call.
#include <gtest/gtest.h>
#include "com_util.h"

namespace {

// The timer hook's calls, without the hook: n ticks of periodic work.
int16_t ticks(int n)
{
    int16_t ended = 0;
    for (int i = 0; i < n && !ended; i++)
        ended = com_carrier_watch();
    return ended;
}

/* Misses count only while the carrier has not been back for four samples
 * (about 2 s): scattered drops in a long call are forgotten, a carrier that
 * keeps coming and going still ends the call at its tenth miss, and one
 * that stays away at the tenth sample, about 5 s.  Each case: samples with
 * carrier between two one-sample drops, and the drop that ends the call. */
struct drops { int good_between, drops_to_end; };
class CarrierWindow : public testing::TestWithParam<drops> {};

TEST_P(CarrierWindow, MissesOfARecentWindowEndTheCall)
{
    drops c = GetParam();
    com_machine();
    com_open(1);
    EXPECT_EQ(ticks(9), 0);
    int ended_at = 0;
    for (int drop = 1; drop <= 30 && !ended_at; drop++) {
        sim_line_modem(1, 0, 1, 1, 0);
        if (ticks(drop == 1 ? 1 : 9))       // first sample on the tenth tick, then every ninth
            ended_at = drop;
        sim_line_modem(1, 1, 1, 1, 0);
        if (!ended_at && ticks(9 * c.good_between))
            ended_at = -1;
    }
    EXPECT_EQ(ended_at, c.drops_to_end);
    EXPECT_EQ(exit_reason, c.drops_to_end ? 1 : 0);
    EXPECT_EQ(call_ending, c.drops_to_end ? 1 : 0);
    EXPECT_EQ(remote_off, c.drops_to_end ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Good, CarrierWindow,
                         testing::Values(drops{ 20, 0 }, drops{ 4, 0 }, drops{ 3, 10 },
                                         drops{ 1, 10 }, drops{ 0, 10 }));

TEST(ComCarrier, LocalCallNeverSamples)
{
    com_machine();
    caller_info.local_mode = 1;
    com_open(0);
    sim_line_modem(1, 0, 1, 1, 0);
    EXPECT_EQ(ticks(500), 0);
    EXPECT_EQ(carrier_misses, 0);
    EXPECT_EQ(sim_uart_peek(1, 6) & 0x08, 0x08) << "MSR never read";
}

TEST(ComCarrier, ClosedPortIsNeverSampled)
{
    com_machine();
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
    line_take();
    uint64_t t0 = sim_now_us();
    com_offhook();
    sim_line_event ev[16];
    int n = sim_line_events(1, ev, 16);
    int low = -1;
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
    EXPECT_EQ(line_take(), std::string(1, '\0'));
    EXPECT_EQ(drain_steps, 5);
    EXPECT_EQ(cts_flow, 0);
}

TEST(ComCarrier, FossilDriverPaths)
{
    com_machine();
    ASSERT_EQ(sim_int14_install(SIM_INT14_FOSSIL, 1, 0), 0);
    ASSERT_EQ(com_parse_port("PORT:F:1"), 0);
    com_open(caller_info.com_port);
    com_puts("over ");
    com_putc('x');
    line_run(1000);             // the driver's buffer goes at the line's rate
    EXPECT_EQ(line_take(), "over x");
    EXPECT_EQ(com_rx_count(), 0) << "FFFFh look-ahead: nothing waits";
    sim_line_send(1, "k", 1);
    line_run(1000);             // and the caller's bytes arrive at it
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
    EXPECT_EQ(ticks(90), 1) << "carrier from function 03h";
    com_close();
}

}  // namespace
