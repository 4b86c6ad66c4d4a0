/* bios.cc -- delays and idling on the real machine. */
#include "pc/dos/dos.h"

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
