/* wait.cc -- a long delay must leave memory alone: DOSBox 0.74's BIOS wait
 * (int 15h AH=86h) runs on into the extended-memory copy (AH=87h), moving
 * CX x 2 bytes as the descriptor table at ES:SI says.  This program fills the
 * block that such a copy would write (after the table a zeroed ES:SI finds
 * in the vector table), delays 1.5 s, and reads the block back. */
#include <stdio.h>
#include <string.h>
#include "pc/pc.h"

#define BLOCK 64

static uint8_t table[48];               /* the copy's descriptor table */
static uint8_t pattern[BLOCK], back[BLOCK];

static uint32_t linear(const void *p)
{
    uint16_t ds;
    asm volatile("mov %%ds, %0" : "=r"(ds));
    return (uint32_t)ds * 16 + (uint16_t)(uintptr_t)p;
}

static void describe(uint8_t *d, uint32_t at)
{
    d[0] = d[1] = 0xff;                 /* limit */
    d[2] = (uint8_t)at;
    d[3] = (uint8_t)(at >> 8);
    d[4] = (uint8_t)(at >> 16);
    d[5] = 0x93;                        /* present, data, writable */
    d[7] = (uint8_t)(at >> 24);
}

static int16_t copy(uint32_t from, uint32_t to)
{
    struct regs r = {};
    memset(table, 0, sizeof table);
    describe(table + 0x10, from);
    describe(table + 0x18, to);
    asm volatile("mov %%ds, %0" : "=r"(r.es));
    r.si = (uint16_t)(uintptr_t)table;
    r.ah = 0x87;
    r.cx = BLOCK / 2;
    pc_int(0x15, &r);
    return (r.flags & PC_CF) ? -1 : 0;
}

/* Where a copy with ES:SI = 0:0 writes: the 24-bit destination base that
 * the vector table's bytes 1Ah..1Ch hold. */
static uint32_t target(void)
{
    uint32_t at = 0;
    for (int i = 2; i >= 0; i--)
        at = at << 8 | pc_peekb(0, (uint16_t)(0x1A + i));
    return at;
}

int pc_main(int argc, char **argv)
{
    uint32_t at = target();
    for (uint16_t i = 0; i < BLOCK; i++)
        pattern[i] = (uint8_t)(0xA5 ^ i);
    if (copy(linear(pattern), at) < 0)
        return 2;
    pc_delay_ms(1500);
    if (copy(at, linear(back)) < 0)
        return 2;
    uint16_t changed = 0;
    for (uint16_t i = 0; i < BLOCK; i++)
        changed += back[i] != pattern[i];
    char line[64];
    int n = snprintf(line, sizeof line, "at %lx changed %u\r\n", (unsigned long)at, changed);
    pc_dos_write(1, line, (uint16_t)n);
    return changed ? 1 : 0;
}
