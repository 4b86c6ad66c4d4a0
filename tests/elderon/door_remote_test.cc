/* door_remote_test.cc -- what the caller receives: colours, clearing, closing
 * texts, the idle bell; the caller's NUL keys; a lost carrier's end. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "com_util.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"

/* A remote call on COM1 from the full DOOR.SYS, its first line end taken. */
static void remote_call(int uart_type = UART_16550A)
{
    door_machine();
    ASSERT_EQ(uart_wire(1, "test"), 0);
    sim_uart_type(1, uart_type);
    ASSERT_EQ(open_remote_call(), 0);
    door_kbd_timeouts(3, 5);
    ASSERT_EQ(port_config.port_open, 1);
    ASSERT_EQ(remote_off, 0);
    line_run(20000);
    ASSERT_EQ(line_take(), "\r\n");
}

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
        { 0, 1, -1, "\x1b[2J\x1b[H" },
    };
    for (auto &k : cases) {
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

/* The chat's bulk read gives what single reads give, but the zeros, also
 * when a read ends between the two bytes of an extended key. */
TEST(DoorRemote, BulkReadTakesWhatSingleReadsTake)
{
    const char in[] = "\0a\0\x0e" "bq\0" "xyz\r\0\0" "12";
    std::string want, got;
    remote_call();
    sim_line_send(1, in, sizeof in - 1);
    line_run(50000);
    while (com_rx_count())
        if (uint8_t c = door_remote_getc())
            want += (char)c;
    remote_call();
    sim_line_send(1, in, sizeof in - 1);
    line_run(50000);
    uint8_t buf[3];
    while (com_rx_count())
        got.append((const char *)buf, door_remote_read(buf, sizeof buf));
    EXPECT_EQ(got, want);
    EXPECT_EQ(want, "\r\rq\ryz\r\r12");
}

TEST(DoorRemote, NormalEndInBrightGreenOnBothSides)
{
    remote_call();
    pc_video_set_cursor(2, 0);
    door_close();
    EXPECT_EQ(line_take(), "\r\n\x1b[1;32mBack to Town\r\n");
    EXPECT_EQ(screen_row(3).substr(0, 12), "Back to Town");
    EXPECT_EQ(sim_screen_attr(3, 0), 10);
}

TEST(DoorRemote, F8EndsOnBothSides)
{
    remote_call();
    ASSERT_EQ(sim_key_push(0x4200), 0);
    door_inkey();
    EXPECT_EQ(call_ending, 1);
    door_close();
    EXPECT_NE(line_take().find("Sysop return request msg\r\n"), std::string::npos);
    EXPECT_EQ(exit_reason, 3);
}

/* F8 while output cannot leave: the caller holds Ctrl-S or the modem
 * holds clear-to-send down.  (A port argument that names an IRQ the UART
 * is not on ends the start-up.)  The wait for room sees the key, and the
 * close's drain gives up after a few seconds, dropping the rest with the
 * port. */
TEST(DoorRemote, F8EndsTheVisitWithinSecondsWhateverHoldsTheOutput)
{
    enum { ctrl_s, cts_down };
    for (int stuck : { ctrl_s, cts_down }) {
        door_machine();
        com_tx_reset();                 /* the ring as a program starts with it */
        ASSERT_EQ(uart_wire(1, "test"), 0);
        ASSERT_EQ(open_remote_call(), 0);
        door_kbd_timeouts(3, 5);
        line_run(20000);
        line_take();
        if (stuck == ctrl_s)
            sim_line_send(1, "\x13", 1);
        if (stuck == cts_down)
            sim_line_modem(1, 1, 0, 1, 0);
        line_run(20000);
        ASSERT_EQ(sim_key_push(0x4200), 0);
        uint64_t t0 = sim_now_us();
        std::string text = pattern(5000);
        door_puts(text.c_str());
        EXPECT_EQ(call_ending, 1) << stuck;
        EXPECT_EQ(exit_reason, 3);
        door_close();
        EXPECT_LT(sim_now_us() - t0, 5000000u) << "F8 to the port closed, case " << stuck;
        EXPECT_EQ(port_config.port_open, 0);
        std::string got = line_take();
        EXPECT_EQ(got, text.substr(0, got.size())) << "what went, went once and in order: " << stuck;
    }
}

TEST(DoorRemote, IdleBellsThenTimeoutText)
{
    remote_call();
    std::string got;
    for (int i = 0; i < 32000 && !call_ending; i++) {
        sim_step_us(10000);
        got += line_take();
    }
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(exit_reason, 2);
    EXPECT_EQ(got, "\a\a\a");           /* at 3, 4 and 5 idle minutes */
    tx_abort = 0;
    door_close();
    EXPECT_NE(line_take().find("Keyboard Timeout - Press a key!\r\n"), std::string::npos);
}

TEST(DoorRemote, LostCarrierEndsLocallyAndBusiesTheLine)
{
    remote_call();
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
    EXPECT_EQ(line.find("CARRIER"), std::string::npos);
    EXPECT_NE(line.find("ATH1\r"), std::string::npos);
    EXPECT_EQ(screen_row(2).substr(0, 21), "CARRIER DROPPED! Bye!");
}

TEST(DoorRemote, PortPageShowsTheUart)
{
    remote_call();
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(sim_key_push(0x2300), 0);
        door_inkey();
    }
    std::string l24 = screen_row(23), l25 = screen_row(24);
    EXPECT_EQ(l25.substr(19, 29), " Uart   : 16550A FIFO enabled");
    EXPECT_EQ(l24.substr(49, 14), " CTS: 1 DCD: 1");
    EXPECT_EQ(l25.substr(49, 14), " DSR: 1 DTR: 1");
    EXPECT_EQ(l25.substr(2, 16), " Carrier : 19200");
    EXPECT_EQ(sent(), "");              /* never sent to the caller */
}

/* The port page during a call through a driver: DTR as the driver last set it. */
TEST(DoorRemote, PortPageShowsTheDriversDtr)
{
    struct { int kind; const char *arg; } cases[] = {
        { SIM_INT14_FOSSIL, "PORT:F:1" }, { SIM_INT14_DIGI, "PORT:D:1" },
    };
    for (auto &k : cases) {
        door_machine();
        port_config = port_settings();
        port_config.fossil_open_function = 0x1C00;
        ASSERT_EQ(uart_wire(1, "test"), 0);
        ASSERT_EQ(sim_int14_install(k.kind, 1, 0), 0);
        ASSERT_EQ(open_remote_call(k.arg), 0) << k.arg;
        ASSERT_EQ(remote_off, 0) << k.arg;
        EXPECT_EQ(sim_line_dtr(1), 1) << k.arg;
        for (int i = 0; i < 2; i++) {
            ASSERT_EQ(sim_key_push(0x2300), 0);
            door_inkey();
        }
        EXPECT_EQ(screen_row(24).substr(49, 14), " DSR: 1 DTR: 1") << k.arg;
        EXPECT_EQ(screen_row(24).substr(19, 21), " Uart   : 8250/16450 ") << k.arg;
        com_dtr_low();
        EXPECT_EQ(sim_line_dtr(1), 0) << k.arg;
        status_page = 2;
        door_status_page();
        EXPECT_EQ(screen_row(24).substr(49, 14), " DSR: 1 DTR: 0") << k.arg;
    }
}

/* The sysop's side of a chat: keys typed at set machine times, the local
 * screen taken just before the sysop's Escape. */
static uint64_t sysop_at[2];
static int sysop_step;
static std::string chat_rows[3];

static uint64_t sysop_next(void)
{
    return sysop_step < 2 ? sysop_at[sysop_step] : UINT64_MAX;
}

static void sysop_types(uint64_t)
{
    if (sysop_step == 0) {
        for (uint16_t k : { 0x2E63, 0x2064, 0x1265, 0x4400 })     /* c d e F10 */
            sim_key_push(k);
    } else {
        for (int r = 0; r < 3; r++)
            chat_rows[r] = screen_row(r);
        sim_key_push(0x011B);
    }
    sysop_step++;
}

TEST(DoorRemote, ChatEchoesBothWaysAndOnlyTheSysopsEscapeEndsIt)
{
    remote_call();
    ansi_flag = 0;
    sim_line_send(1, "a\x1b" "b\r", 4);     /* the caller's Escape is echoed */
    line_run(20000);
    sysop_at[0] = sim_now_us() + 500000;
    sysop_at[1] = sim_now_us() + 1000000;
    sim_device_add(sysop_next, sysop_types);
    ASSERT_EQ(sim_key_push(0x4400), 0);     /* F10 */
    EXPECT_EQ(door_inkey(), 0);
    EXPECT_EQ(sysop_step, 2);               /* a second F10 started nothing */
    EXPECT_EQ(sent(), "\fMystical Voices are heard...\r\na\x1b" "b\r\ncde"
                      "\fAs fast as the voices came, they are gone...");
    EXPECT_EQ(chat_rows[0].substr(0, 29), "Mystical Voices are heard... ");
    EXPECT_EQ(chat_rows[1].substr(0, 4), "a\x1b" "b ");
    EXPECT_EQ(chat_rows[2].substr(0, 4), "cde ");
    EXPECT_EQ(screen_row(0).substr(0, 45), "As fast as the voices came, they are gone... ");
    EXPECT_EQ(screen_row(1), std::string(80, ' '));
}

/* The idle warning: a bell to the caller unless the call is local; the PC
 * speaker only with the local display on and the speaker not quieted. */
TEST(DoorRemote, BeepRingsTheCallerAndMaybeTheSpeaker)
{
    remote_call();
    struct { int16_t display, quiet, local; int speaker; const char *bell; } cases[] = {
        { 1, 0, 0, 1, "\a" },
        { 1, 1, 0, 0, "\a" },
        { 0, 0, 0, 0, "\a" },
        { 1, 0, 1, 1, "" },
    };
    for (auto &k : cases) {
        local_display = k.display;
        speaker_quiet = k.quiet;
        caller_info.local_mode = k.local;
        door_beep();
        EXPECT_EQ(sim_speaker_on(), k.speaker) << k.display << k.quiet << k.local;
        line_run(250000);
        EXPECT_FALSE(sim_speaker_on());     /* off again within four ticks */
        EXPECT_EQ(line_take(), k.bell) << k.display << k.quiet << k.local;
    }
    caller_info.local_mode = 0;
    speaker_quiet = 0;
}

TEST(DoorRemote, CallerBytesRestartTheIdleCount)
{
    remote_call();
    for (int i = 0; i < 15000; i++)
        sim_step_us(10000);
    ASSERT_EQ(idle_minutes, 2);
    sim_line_send(1, "z", 1);
    line_run(20000);
    EXPECT_EQ(door_inkey(), 'z');
    EXPECT_EQ(idle_minutes, 0);
    EXPECT_EQ(idle_seconds, 0);
}

TEST(DoorRemote, PortPageOfAnOlderUartWithOutputHeld)
{
    remote_call(UART_16450);
    tx_held = 1;
    tx_overflows = 0x100;               /* only the low byte counts */
    door_status_clear();
    status_page = 3;
    door_status_draw();
    std::string l24 = screen_row(23), l25 = screen_row(24);
    EXPECT_EQ(l25.substr(19, 20), " Uart   : 8250/16450");
    EXPECT_EQ(l25.substr(66, 4), "FLOW");
    EXPECT_EQ(sim_screen_attr(24, 66), 0xF0);
    EXPECT_EQ(sim_screen_attr(24, 70), 0x70);
    EXPECT_EQ(l24.substr(63, 14), std::string(14, ' '));
    tx_overflows = 1;
    door_status_clear();
    status_page = 3;
    door_status_draw();
    EXPECT_EQ(screen_row(23).substr(66, 11), "TQUEUE FULL");
    EXPECT_EQ(sim_screen_attr(23, 66), 0xF0);
    EXPECT_EQ(sim_screen_attr(23, 77), 0x70);
    tx_held = 0;
    tx_overflows = 0;
}

TEST(DoorRemote, ShellRearmsTheUartAndTheTimerGoesOn)
{
    unsetenv("COMSPEC");
    remote_call();
    pc_outb(COM1 + 1, 0);                   /* as a program in the shell might */
    pc_outb(COM1 + 4, 0);
    ASSERT_EQ(sim_key_push(0x3F00), 0);     /* F5 */
    EXPECT_EQ(door_inkey(), 0);
    EXPECT_EQ(timer_busy, 0);
    EXPECT_EQ(sent(), "\r\nSysop Exited to DOS\r\n\r\nSysop Returned from DOS\r\n");
    EXPECT_EQ(pc_inb(COM1 + 1), 0x0D);      /* receive, line and modem status */
    EXPECT_EQ(pc_inb(COM1 + 4) & 0x0B, 0x0B);
    sim_line_send(1, "k", 1);
    line_run(20000);
    EXPECT_EQ(door_inkey(), 'k');           /* the receive side works again */
    for (int i = 0; i < 200; i++)
        sim_step_us(10000);
    EXPECT_GT(idle_seconds, 0);
}

/* What a module run by the host finds: its UART's interrupt goes where it
 * went before the call, and a byte the caller sends meanwhile is the
 * module's, never taken by the host's handler. */
static pc_vector dos_below, irq_in_program;
static uint16_t rx_in_program;

static void module_dos(struct regs *r)
{
    if (r->ah != 0x4B) {
        pc_chain(dos_below, r);
        return;
    }
    irq_in_program = pc_get_vector(0x0C);
    sim_line_send(1, "k", 1);
    line_run(20000);
    rx_in_program = com_rx_count();
    r->flags &= (uint16_t)~PC_CF;
}

TEST(DoorRemote, AModuleRunByTheHostHasTheUartToItself)
{
    door_machine();
    pc_vector before = pc_get_vector(0x0C);
    dos_below = pc_get_vector(0x21);
    sim_vector_set(0x21, sim_machine_vector(module_dos));
    ASSERT_EQ(uart_wire(1, "test"), 0);
    ASSERT_EQ(open_remote_call(), 0);
    pc_vector door_irq = pc_get_vector(0x0C);
    ASSERT_NE(door_irq, before);
    EXPECT_EQ(door_run("MODULE.EXE", " DOOR.SYS 1"), 0);
    EXPECT_EQ(irq_in_program, before);
    EXPECT_EQ(rx_in_program, 0);
    EXPECT_EQ(pc_get_vector(0x0C), door_irq);
    sim_line_send(1, "x", 1);               /* the host's own again afterwards */
    line_run(20000);
    ASSERT_EQ(com_rx_count(), 1);
    EXPECT_EQ(com_getc(), 'x');
    door_close();
}
