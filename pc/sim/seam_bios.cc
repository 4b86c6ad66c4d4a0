/* seam_bios.cc -- the BIOS calls of the seam, made through the vector table. */
#include <string.h>
#include "pc/sim/machine.h"

struct regs sim_call(uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc_int(n, &r);
    return r;
}

static uint16_t hl(uint8_t h, uint8_t l)
{
    return (uint16_t)(h << 8 | l);
}

void pc_video_teletype(uint8_t c)
{
    sim_call(0x10, hl(0x0E, c), 0, 0, 0);
}

void pc_video_write(uint8_t c, uint8_t attr, uint16_t count)
{
    sim_call(0x10, hl(0x09, c), attr, count, 0);
}

uint16_t pc_video_read(void)
{
    return sim_call(0x10, hl(0x08, 0), 0, 0, 0).ax;
}

void pc_video_set_cursor(uint8_t row, uint8_t col)
{
    sim_call(0x10, hl(0x02, 0), 0, 0, hl(row, col));
}

void pc_video_get_cursor(uint8_t *row, uint8_t *col)
{
    struct regs r = sim_call(0x10, hl(0x03, 0), 0, 0, 0);
    *row = r.dh;
    *col = r.dl;
}

void pc_video_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                        uint8_t bottom, uint8_t right)
{
    sim_call(0x10, hl(0x06, lines), hl(attr, 0), hl(top, left), hl(bottom, right));
}

int16_t pc_kbd_ready(void)
{
    return (sim_call(0x16, hl(0x01, 0), 0, 0, 0).flags & PC_ZF) ? 0 : 1;
}

uint16_t pc_kbd_read(void)
{
    return sim_call(0x16, hl(0x00, 0), 0, 0, 0).ax;
}
