/* host.cc -- the machine as a whole: power-on, wiring to the host, shut-down. */
#include <stdio.h>
#include <stdlib.h>
#include "pc/sim/machine.h"

static int attached, shut, at_exit;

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
}

/* The wiring first: a listening line says so and waits for its caller
 * before the terminal is taken for the PC screen. */
void sim_attach_host(void)
{
    dos_attach();
    sim_serial_attach();
    term_attach();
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
    if (shut)
        return;
    shut = 1;
    sim_serial_shutdown();
    const char *path = getenv("PC_SCREEN");
    if (path && *path)
        dump_screen(path);
    term_restore();
}
