/* chat.cc -- sysop chat, the DOS shell, the warning beep and Ctrl-Break. */
#include "door/door.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/pc.h"
#include "pc/pit_regs.h"

#define ECHO_MAX 64         /* bytes of the caller's echoed in one write */
#define BEEP_DIVISOR 400    /* of PIT_HZ: about 2983 Hz */
#define SPEAKER_ON (PORT61_GATE2 | PORT61_SPKR)

static int16_t in_chat;     /* F10 inside a chat starts no second one */

static void put_text(int16_t slot)
{
    if (door_texts && door_texts[slot])
        door_puts(door_texts[slot]);
}

static uint16_t add_typed(char *out, uint16_t n, uint8_t c)
{
    out[n++] = (char)c;
    if (c == 13)
        out[n++] = 10;
    return n;
}

void door_chat(void)
{
    if (in_chat)
        return;
    in_chat = 1;
    door_cls();
    put_text(door_text_chat_begins);
    door_newline();
    /* What the caller typed since the last look is echoed in one write: a
     * line faster than the loop fills the ring, and the loop takes it in runs. */
    while (!call_ending) {
        uint8_t in[ECHO_MAX];
        char out[2 * ECHO_MAX];
        uint16_t n = 0, k, got = door_remote_read(in, ECHO_MAX), i;
        for (i = 0; i < got; i++)
            n = add_typed(out, n, in[i]);
        door_write(out, n);
        k = door_getkey();
        if ((k & 0xFF) == 27)
            break;
        if (k & 0xFF)
            door_write(out, add_typed(out, 0, (uint8_t)k));
        if (!n && !k)
            pc_idle();
    }
    door_cls();
    put_text(door_text_chat_ends);
    in_chat = 0;
}

/* A program run from the call gets the machine as DOS gives it: the
 * screen guard's hooks come off, so its screen is its own to the last row,
 * and so does Ctrl-Break's, so that a break in the program is the
 * program's and not the end of the visit.  The port stays open and the
 * timer and UART hooks stay in; the timer's periodic work waits.
 * Afterwards the hooks go back in the reverse order, the UART is armed
 * again, since the program may have taken it over and left it, and the
 * status line is drawn again over whatever the program left on the screen. */
static void hand_over_hooks(int16_t to_program)
{
    if (!port_config.hooks_installed)
        return;
    if (to_program) {
        pc_set_vector(0x10, port_config.saved_10);
        pc_set_vector(0x21, port_config.saved_21);
        pc_set_vector(0x1B, port_config.saved_1b);
    } else {
        pc_set_vector(0x1B, pc_make_vector(door_break_hook));
        pc_set_vector(0x21, pc_make_vector(door_dos_hook));
        pc_set_vector(0x10, pc_make_vector(door_video_hook));
    }
}

/* A module run by a host takes the UART itself: while it runs, its
 * interrupt goes where it went before the call, not to this program's
 * handler, which would otherwise be handed every interrupt by the
 * module's and could take the module's bytes; the UART is quiet meanwhile
 * until the module arms it. */
static void hand_over_uart(int16_t to_program)
{
    if (!port_config.port_open || driver_kind() != com_uart || (caller_info.local_mode & 1))
        return;
    if (to_program) {
        pc_outb((uint16_t)(port_config.uart_base + 1), 0x00);
        pc_set_vector(port_config.irq_vector, port_config.saved_irq);
    } else {
        pc_set_vector(port_config.irq_vector, pc_make_vector(com_uart_irq));
    }
}

static int16_t run_handed_over(const char *path, const char *tail, int16_t whole_screen, int16_t uart_too)
{
    uint8_t attr;
    int16_t rc = -PC_ENOENT;

    pc_cli();
    timer_busy = 1;
    pc_sti();
    if (whole_screen)
        door_window_full();
    attr = door_get_attr();

    if (path && path[0]) {
        hand_over_hooks(1);
        if (uart_too)
            hand_over_uart(1);
        rc = pc_dos_exec(path, tail);
        if (uart_too)
            hand_over_uart(0);
        hand_over_hooks(0);
    }

    door_set_attr(attr);
    pc_cli();
    if (port_config.port_open && driver_kind() == com_uart && !(caller_info.local_mode & 1))
        com_dtr_high();         /* re-arms the UART the program may have left */
    timer_busy = 0;             /* the timer's work goes on in every mode */
    pc_sti();
    door_status_clear();
    door_status_refresh();
    return rc;
}

void door_shell(void)
{
    door_newline();
    put_text(door_text_shell_out);
    door_newline();
    run_handed_over(pc_dos_getenv("COMSPEC"), "", 1, 0);
    door_newline();
    put_text(door_text_shell_back);
    door_newline();
}

int16_t door_run(const char *path, const char *tail)
{
    if (port_config.port_open && driver_kind() == com_uart && !(caller_info.local_mode & 1)) {
        drain_steps = 1;        /* what waits for the caller goes before the program takes the UART */
        com_tx_drain();
    }
    return run_handed_over(path, tail, 0, 1);
}

void door_beep(void)
{
    if (local_display && !speaker_quiet) {
        uint8_t v = pc_inb(PORT61);
        if (!(v & SPEAKER_ON)) {
            pc_outb(PORT61, (uint8_t)(v | SPEAKER_ON));
            pc_outb(PIT_CONTROL, PIT_CW_CHANNEL2 | PIT_CW_LOW_HIGH | PIT_CW_MODE3);
        }
        pc_outb(PIT_CHANNEL2, BEEP_DIVISOR & 0xFF);
        pc_outb(PIT_CHANNEL2, BEEP_DIVISOR >> 8);
        beep_active = 1;
    }
    com_bell();
}

void speaker_off(void)
{
    pc_outb(PORT61, (uint8_t)(pc_inb(PORT61) & ~SPEAKER_ON));
}

/* Ctrl-C through DOS (int 23h) or Ctrl-Break from the keyboard (int 1Bh,
 * at interrupt time): the visit ends in order.  A Ctrl-Break is not passed
 * on, so DOS has none left to act on once the hooks are back. */
void door_break_hook(struct regs *r)
{
    call_ending = 1;
}
