/* door_remote.cc -- what the caller receives: colours, clearing, closing
 * texts, the idle bell; the caller's NUL keys; a lost carrier's end. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "com_util.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"

/* A remote call on COM1 from the full DOOR.SYS, its first line end taken. */
static void remote_call(void)
{
    door_machine();
    // The UART must be there before door_open looks for it. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(uart_wire(1, "test"), 0);
    put_file("DOOR.SYS", join_lines(doorsys_full, 52));
    char path[] = "DOOR.SYS";
    ASSERT_EQ(door_open(path, 0), 0);
    // The first bell comes at 3 idle minutes and the call ends at 5; the idle test counts on both.
    door_kbd_timeouts(3, 5);
    ASSERT_EQ(port_config.port_open, 1);
    ASSERT_EQ(remote_off, 0);
    // Lets the opening line end go out and takes it, so that each test sees only its own output.
    line_run(20000);
    ASSERT_EQ(line_take(), "\r\n");
}

// Gives queued output time to leave, then takes it, so each call returns only what went out since
// the last one.
static std::string sent(void)
{
    line_run(50000);
    return line_take();
}

TEST(DoorRemote, ColoursAndClearing)
{
    remote_call();
    struct { int16_t flag, ansi; int op; const char *want; } cases[] = {
        { 1, 0, 4, "\x1b[0;31m" },
        { 1, 0, 16, "\x1b[0;30;47m" },
        { 1, 0, 17, "\x1b[0;37m" },
        { 1, 0, 0, "\x1b[0m" },
        { 0, 0, 4, "" },                /* colours off: nothing at all */
        { 0, 0, -1, "\f" },             /* -1: clear the screen */
        { 0, 1, -1, "\x1b[2J" },
    };
    for (auto &k : cases) {
        // colour_flag decides whether door_colour sends anything; ansi_flag only chooses between
        // form feed and escape sequence in door_cls.
        colour_flag = k.flag;
        ansi_flag = k.ansi;
        if (k.op < 0)
            door_cls();
        else
            door_colour((int16_t)k.op);
        EXPECT_EQ(sent(), k.want) << k.flag << " " << k.op;
    }
}

TEST(DoorRemote, LocalDisplayOffStillReachesTheCaller)
{
    remote_call();
    pc_video_set_cursor(4, 0);
    local_display = 0;
    door_puts("hello");
    door_putc('!');
    EXPECT_EQ(sent(), "hello!");
    EXPECT_EQ(screen_row(4), std::string(80, ' '));
}

TEST(DoorRemote, NulStartsAnExtendedKey)
{
    remote_call();
    // The length is given because the text holds NULs, and the literal is split so that the b is
    // not read as part of the hex escape.
    sim_line_send(1, "\0a\0\x0e" "bq", 6);
    line_run(50000);
    uint16_t got[6];
    for (auto &g : got)
        g = door_inkey();
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 13);      /* the second half reads as Enter */
    EXPECT_EQ(got[2], 0);
    EXPECT_EQ(got[3], 0);       /* 14 dropped, still waiting */
    EXPECT_EQ(got[4], 13);
    EXPECT_EQ(got[5], 'q');
    sim_line_send(1, "x", 1);
    line_run(20000);
    EXPECT_EQ(door_check_key(13), 0);
    EXPECT_EQ(door_inkey(), 0);     /* consumed */
}

TEST(DoorRemote, NormalEndInBrightGreenOnBothSides)
{
    remote_call();
    pc_video_set_cursor(2, 0);
    door_close();
    // The leading line end moves the text from row 2, where the cursor was set, to row 3.
    EXPECT_EQ(line_take(), "\r\n\x1b[1;32mBack to Town\n");
    EXPECT_EQ(screen_row(3).substr(0, 12), "Back to Town");
    EXPECT_EQ(sim_screen_attr(3, 0), 10);
}

TEST(DoorRemote, F8EndsOnBothSides)
{
    remote_call();
    // F8 as the BIOS reports it: scan code 0x42 in the high byte, no character in the low one.
    ASSERT_EQ(sim_key_push(0x4200), 0);
    door_inkey();
    EXPECT_EQ(call_ending, 1);
    door_close();
    EXPECT_NE(line_take().find("Sysop return request msg\n"), std::string::npos);
    EXPECT_EQ(exit_reason, 3);
}

TEST(DoorRemote, IdleBellsThenTimeoutText)
{
    remote_call();
    std::string got;
    // 32000 steps of 10 ms make 320 seconds, a little over the five minutes, so the loop ends even
    // if the timeout never comes.
    for (int i = 0; i < 32000 && !call_ending; i++) {
        sim_step_us(10000);
        got += line_take();
    }
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(exit_reason, 2);
    EXPECT_EQ(got, "\a\a\a");           /* at 3, 4 and 5 idle minutes */
    tx_abort = 0;
    door_close();
    EXPECT_NE(line_take().find("Keyboard Timeout - Press a key!\n"), std::string::npos);
}

TEST(DoorRemote, LostCarrierEndsLocallyAndBusiesTheLine)
{
    remote_call();
    // Only the carrier goes to 0; the two signals after it stay up.
    sim_line_modem(1, 0, 1, 1, 0);      /* the caller's modem drops carrier */
    for (int i = 0; i < 1000 && !call_ending; i++)
        sim_step_us(10000);
    ASSERT_EQ(call_ending, 1);
    EXPECT_EQ(exit_reason, 1);
    EXPECT_EQ(remote_off, 1);
    pc_video_set_cursor(2, 0);
    door_close();
    line_run(100000);
    std::string line = line_take();
    // The text is for the local screen alone. The line gets ATH1, which takes the modem off the
    // hook so that new callers find it busy.
    EXPECT_EQ(line.find("CARRIER"), std::string::npos);
    EXPECT_NE(line.find("ATH1\r"), std::string::npos);
    EXPECT_EQ(screen_row(2).substr(0, 21), "CARRIER DROPPED! Bye!");
}

TEST(DoorRemote, PortPageShowsTheUart)
{
    remote_call();
    // It takes two presses of Alt-H to reach the port page.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(sim_key_push(0x2300), 0);
        door_inkey();
    }
    // The names count screen lines from 1, screen_row() from 0.
    std::string l24 = screen_row(23), l25 = screen_row(24);
    EXPECT_EQ(l25.substr(19, 29), " Uart   : 16550A FIFO enabled");
    EXPECT_EQ(l24.substr(49, 14), " CTS: 1 DCD: 1");
    EXPECT_EQ(l25.substr(49, 14), " DSR: 1 DTR: 1");
    EXPECT_EQ(l25.substr(2, 16), " Carrier : 19200");
    EXPECT_EQ(sent(), "");              /* never sent to the caller */
}
