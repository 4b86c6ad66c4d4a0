/* door_close_test.cc -- the end of a remote call when the modem holds
 * clear-to-send down, and the DigiBoard driver's wait at the close. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "com_util.h"

/* A remote call on COM1 from the full DOOR.SYS, its first line end sent. */
static void remote_call(void)
{
    door_machine();
    com_tx_reset();             /* the serial layer as at load, for each case */
    cts_blocked = 0;
    tx_held = 0;
    ASSERT_EQ(uart_wire(1, "test"), 0);
    ASSERT_EQ(open_remote_call(), 0);
    ASSERT_EQ(port_config.port_open, 1);
    line_run(20000);
    ASSERT_EQ(line_take(), "\r\n");
}

static std::string whole_screen(void)
{
    std::string all;
    for (int r = 0; r < 25; r++)
        all += screen_row(r);
    return all;
}

TEST(DoorClose, ClearToSendDownDropsTheQueueAndKeepsTheReason)
{
    const char *text = test_exit_texts[2];
    for (int16_t lost = 0; lost <= 1; lost++) {
        remote_call();
        colour_flag = 0;
        exit_reason = 2;
        sim_line_modem(1, 1, 0, 1, 0);          /* carrier, but no clear-to-send */
        com_puts("stuck in the queue");
        tx_held = 1;
        ASSERT_EQ(com_modem_status(), 1);
        ASSERT_EQ(cts_blocked, 1);
        remote_off = lost;
        uint64_t t0 = sim_now_us();
        door_close();
        EXPECT_EQ(tx_held, 0) << lost;
        /* only the closing text may wait in the queue, never the older bytes */
        EXPECT_EQ(tx_count, lost ? 0u : (uint16_t)(3 + strlen(text))) << lost;   /* CR LF, the text, a CR before its LF */
        EXPECT_EQ(exit_reason, 2) << lost;
        EXPECT_NE(whole_screen().find("Keyboard Timeout"), std::string::npos) << lost;
        sim_line_event ev[32];
        int n = sim_line_events(1, ev, 32);
        for (int i = 0; i < n; i++)
            EXPECT_FALSE(ev[i].us >= t0 && !ev[i].dtr) << "no off-hook " << lost;
        sim_line_modem(1, 1, 1, 1, 0);
        line_run(100000);
        EXPECT_EQ(line_take().find("ATH1"), std::string::npos) << lost;
    }
}

TEST(DoorClose, DigiBoardWaitIsCutShortWhenTheCallIsEnding)
{
    static const char *const short_texts[6] = { "A\n", "B\n", "C\n", "D\n", "E\n", 0 };
    for (int16_t ending = 0; ending <= 1; ending++) {
        com_machine();
        ASSERT_EQ(sim_int14_install(SIM_INT14_DIGI, 1, 0), 0);
        exit_texts = short_texts;
        colour_flag = 0;
        local_display = 1;
        ASSERT_EQ(com_parse_port("PORT:D:1"), 0);
        com_open(caller_info.com_port);
        uint16_t ax[64];
        int before = sim_int14_calls(ax, 64);
        call_ending = ending;
        exit_reason = ending ? 3 : 0;
        door_close();
        int n = sim_int14_calls(ax, 64);
        ASSERT_LT(n, 64);
        int marks = 0;
        for (int i = before; i < n; i++)
            marks += (ax[i] >> 8) == 0x12;
        EXPECT_EQ(marks, ending ? 0 : 1) << ending;
        EXPECT_EQ(call_ending, ending);
        EXPECT_EQ(port_config.port_open, 0);
    }
}

/* A FOSSIL driver whose output never empties (it honours a Ctrl-S the
 * caller holds): the close waits about 5 s for it, with the sysop's keys
 * live, and then de-initialises without waiting in function 08h. */
static int fossil_flushes, fossil_deinits, fossil_sends, fossil_full;

static void held_fossil(struct regs *r)
{
    switch (r->ah) {
    case 0x1C: r->ax = 0x1954; break;
    case 0x01: fossil_sends++; break;
    case 0x03: r->ax = fossil_full ? 0x00B0 : 0x20B0; break;   /* the buffer never empties */
    case 0x08: fossil_flushes++; break;
    case 0x1D: fossil_deinits++; break;
    case 0x0C: r->ax = 0xFFFF; break;
    default: break;
    }
}

TEST(DoorClose, FossilWhoseOutputNeverEmptiesIsLetGo)
{
    for (int f8 : { 0, 1 }) {
        com_machine();
        fossil_flushes = fossil_deinits = fossil_full = 0;
        pc_set_vector(0x14, pc_make_vector(held_fossil));
        ASSERT_EQ(com_parse_port("PORT:F:1"), 0);
        com_open(caller_info.com_port);
        if (f8)
            ASSERT_EQ(sim_key_push(0x4200), 0);
        uint64_t t0 = sim_now_us();
        com_close();
        uint64_t took = sim_now_us() - t0;
        EXPECT_EQ(fossil_flushes, 0) << f8;
        EXPECT_EQ(fossil_deinits, 1);
        EXPECT_LT(took, f8 ? 200000u : 6000000u) << f8;
        if (!f8)
            EXPECT_GT(took, 4000000u) << "the output was given its seconds";
    }
}

/* A FOSSIL whose output buffer stays full: the send waits for room itself,
 * not inside the driver, so the sysop's F8 ends it. */
TEST(DoorClose, FossilSendWaitsForRoomWithTheSysopsKeysLive)
{
    com_machine();
    fossil_sends = 0;
    fossil_full = 1;
    pc_set_vector(0x14, pc_make_vector(held_fossil));
    ASSERT_EQ(com_parse_port("PORT:F:1"), 0);
    com_open(caller_info.com_port);
    ASSERT_EQ(sim_key_push(0x4200), 0);
    com_puts("held text");
    com_putc('!');
    EXPECT_EQ(fossil_sends, 0);
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(exit_reason, 3);
    fossil_full = 0;
    call_ending = 0;
    com_puts("ok");
    EXPECT_EQ(fossil_sends, 2);
}
