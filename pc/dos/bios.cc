/* bios.cc -- BIOS video, keyboard, serial calls, delays and idling. */
#include "pc/dos/dos.h"

static void video(struct regs *r)
{
    pc_int(0x10, r);
}

void pc_video_teletype(uint8_t c)
{
    struct regs r = {};
    r.ah = 0x0e;
    r.al = c;
    video(&r);
}

void pc_video_write(uint8_t c, uint8_t attr, uint16_t count)
{
    struct regs r = {};
    r.ah = 0x09;
    r.al = c;
    r.bl = attr;
    r.cx = count;
    video(&r);
}

uint16_t pc_video_read(void)
{
    struct regs r = {};
    r.ah = 0x08;
    video(&r);
    return r.ax;
}

void pc_video_set_cursor(uint8_t row, uint8_t col)
{
    struct regs r = {};
    r.ah = 0x02;
    r.dh = row;
    r.dl = col;
    video(&r);
}

void pc_video_get_cursor(uint8_t *row, uint8_t *col)
{
    struct regs r = {};
    r.ah = 0x03;
    video(&r);
    *row = r.dh;
    *col = r.dl;
}

void pc_video_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                        uint8_t bottom, uint8_t right)
{
    struct regs r = {};
    r.ah = 0x06;
    r.al = lines;
    r.bh = attr;
    r.ch = top;
    r.cl = left;
    r.dh = bottom;
    r.dl = right;
    video(&r);
}

int16_t pc_kbd_ready(void)
{
    struct regs r = {};
    r.ah = 0x01;
    pc_int(0x16, &r);
    return !(r.flags & PC_ZF);
}

uint16_t pc_kbd_read(void)
{
    struct regs r = {};
    pc_int(0x16, &r);
    return r.ax;
}

void pc_int14(struct regs *r)
{
    pc_int(0x14, r);
}

/* The BIOS wait (int 15h AH=86h) where there is one, else the tick count. */
void pc_delay_ms(uint16_t ms)
{
    struct regs r = {};
    uint32_t us = (uint32_t)ms * 1000;
    r.ah = 0x86;
    r.cx = us >> 16;
    r.dx = (uint16_t)us;
    pc_int(0x15, &r);
    if (!(r.flags & PC_CF))
        return;
    uint16_t start = dos_peekw(0x40, 0x6c);
    uint16_t ticks = (uint16_t)(((uint32_t)ms * 182 + 9999) / 10000);
    while ((uint16_t)(dos_peekw(0x40, 0x6c) - start) < ticks)
        pc_idle();
}

void pc_idle(void)
{
    struct regs r = {};
    r.ax = 0x1680;
    pc_int(0x2f, &r);
    asm volatile("sti\n\thlt" ::: "memory");
}
