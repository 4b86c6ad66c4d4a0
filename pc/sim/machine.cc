/* machine.cc -- the machine as a whole: power-on, wiring to the host, shut-down. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "pc/sim/machine.h"
#include "pc/sim/share.h"
#include "pc/sim/uart.h"

#define COMS 4

static int attached, shut, at_exit, resets;
volatile sig_atomic_t sim_hangup_due;
static volatile sig_atomic_t hangups;   /* SIGHUP and SIGTERM so far */

static int lines_wired(void)
{
    for (int com = 1; com <= COMS; com++) {
        struct line *l = uart_line(com);
        if (l && l->kind != LINE_NONE)
            return 1;
    }
    return 0;
}

/* A BBS ends a door whose caller has hung up with SIGHUP (or SIGTERM): the
 * first is a lost carrier on every line, which the program finds as a
 * modem would show it, and ends its visit in order; a second ends the
 * machine at once, as does the first when no line is wired (now: the
 * program may have wired one from its drop file). */
static void on_hangup(int sig)
{
    if (hangups++ > 0 || !lines_wired()) {
        for (int com = 1; com <= COMS; com++)
            if (uart_line(com))
                line_restore_tty(uart_line(com));
        share_end();
        term_die_of(sig);
    }
    if (!remote_pass_hangup())
        sim_hangup_due = 1;
}

void sim_take_hangup(void)
{
    sim_hangup_due = 0;
    for (int com = 1; com <= COMS; com++) {
        struct line *l = uart_line(com);
        if (l && l->kind != LINE_NONE) {
            line_gone(l);
            uart_line_changed(com);
        }
    }
}

void host_catch_hangups(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_hangup;          /* no SA_RESTART: a wait for a program run ends */
    sigaction(SIGHUP, &sa, 0);
    sigaction(SIGTERM, &sa, 0);
}

/* A test that attached the host gives the terminal and the redirected
 * standard output back before the machine starts again. */
static void detach_host(void)
{
    term_restore();
    dos_detach();
    attached = 0;
}

void sim_reset(void)
{
    if (attached)
        detach_host();
    handover_reset();
    mem_reset();
    cpu_reset();
    clock_reset();
    ports_reset();
    pic_reset();
    pit_reset();
    pic_ports_map();
    pit_ports_map();
    bios_reset();
    video_reset();
    kbd_reset();
    ansi_reset();
    dos_reset();
    files_reset();
    term_reset();
    sim_serial_reset();
    shut = 0;
    remote_attach();
    resets++;
}

int machine_fresh(void)
{
    return resets == 0;
}

/* The wiring first: a listening line says so and waits for its caller
 * before the terminal is taken for the PC screen. */
void sim_attach_host(void)
{
    if (remote_level)
        return;                 /* a program on another's machine: it has the host */
    dos_attach();
    sim_serial_attach();
    term_attach();
    host_catch_hangups();
    if (!at_exit)
        atexit(sim_shutdown);
    at_exit = attached = 1;
}

/* 25 rows of 80 CP437 characters, then the same rows as attributes in hex. */
static void dump_screen(const char *path)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return;
    for (int row = 0; row < SCREEN_ROWS; row++) {
        for (int col = 0; col < SCREEN_COLS; col++)
            fputc(sim_screen_char(row, col), f);
        fputc('\n', f);
    }
    for (int row = 0; row < SCREEN_ROWS; row++) {
        for (int col = 0; col < SCREEN_COLS; col++)
            fprintf(f, "%02X", sim_screen_attr(row, col));
        fputc('\n', f);
    }
    fclose(f);
}

void sim_shutdown(void)
{
    if (shut || remote_level)
        return;
    shut = 1;
    sim_serial_shutdown();
    const char *path = getenv("PC_SCREEN");
    if (path && *path)
        dump_screen(path);
    term_restore();
}
