/* breaks.cc -- how DOS answers a Ctrl-Break and a Ctrl-C: after the keyboard
 * interrupt's own steps on Ctrl-Break (the buffer emptied, 0000h in it,
 * int 1Bh), and with a Ctrl-C key in the buffer, which DOS calls raise int
 * 23h, with BREAK OFF and ON.  One line on standard output for each step: the
 * times 23h was raised, and whether a key was left in the buffer. */
#include <stdio.h>
#include "pc/pc.h"

static volatile int raised;

static void on_23(struct regs *r)
{
    raised++;
}

static void dos(uint16_t ax, uint16_t dx)
{
    struct regs r = {};
    r.ax = ax;
    r.dx = dx;
    pc_int(0x21, &r);
}

static void keyboard_break(void)
{
    while (pc_kbd_ready())
        pc_kbd_read();
    struct regs r = {};
    r.ah = 0x05;
    pc_int(0x16, &r);
    struct regs b = {};
    pc_int(0x1B, &b);
}

static void ctrl_c(void)
{
    struct regs r = {};
    r.ah = 0x05;
    r.cx = 0x2E03;
    pc_int(0x16, &r);
}

static void report(const char *step)
{
    char line[64];
    int n = snprintf(line, sizeof line, "%s: %d, key %s\r\n", step, raised,
                     pc_kbd_ready() ? "waits" : "gone");
    while (pc_kbd_ready())
        pc_kbd_read();
    pc_dos_write(1, line, (uint16_t)n);
    raised = 0;
}

int pc_main(int argc, char **argv)
{
    uint8_t h, m, s, c;
    pc_set_vector(0x23, pc_make_vector(on_23));
    for (int on = 0; on <= 1; on++) {
        dos(0x3301, (uint16_t)on);
        keyboard_break();
        pc_dos_time(&h, &m, &s, &c);
        report(on ? "BREAK ON, break, time" : "BREAK OFF, break, time");
        keyboard_break();
        dos(0x0B00, 0);
        report(on ? "BREAK ON, break, status" : "BREAK OFF, break, status");
        ctrl_c();
        pc_dos_time(&h, &m, &s, &c);
        report(on ? "BREAK ON, Ctrl-C, time" : "BREAK OFF, Ctrl-C, time");
        ctrl_c();
        dos(0x0B00, 0);
        report(on ? "BREAK ON, Ctrl-C, status" : "BREAK OFF, Ctrl-C, status");
    }
    dos(0x3300, 0);
    return 0;
}
