/* seam_bios.cc -- the BIOS calls of the seam, made through the vector table. */
#include <string.h>
#include "pc/sim/machine.h"

static void call10(struct regs *r)
{
    pc_int(0x10, r);
}

void pc_video_teletype(uint8_t c)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ah = 0x0E;
    r.al = c;
    call10(&r);
}

void pc_video_write(uint8_t c, uint8_t attr, uint16_t count)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ah = 0x09;
    r.al = c;
    r.bl = attr;
    r.cx = count;
    call10(&r);
}

uint16_t pc_video_read(void)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ah = 0x08;
    call10(&r);
    return r.ax;
}

void pc_video_set_cursor(uint8_t row, uint8_t col)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ah = 0x02;
    r.dh = row;
    r.dl = col;
    call10(&r);
}

void pc_video_get_cursor(uint8_t *row, uint8_t *col)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ah = 0x03;
    call10(&r);
    *row = r.dh;
    *col = r.dl;
}

void pc_video_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                        uint8_t bottom, uint8_t right)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ah = 0x06;
    r.al = lines;
    r.bh = attr;
    r.ch = top;
    r.cl = left;
    r.dh = bottom;
    r.dl = right;
    call10(&r);
}

int16_t pc_kbd_ready(void)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ah = 0x01;
    pc_int(0x16, &r);
    return (r.flags & PC_ZF) ? 0 : 1;
}

uint16_t pc_kbd_read(void)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ah = 0x00;
    pc_int(0x16, &r);
    return r.ax;
}
