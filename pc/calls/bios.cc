/* bios.cc -- the seam's BIOS video, keyboard and int 14h calls, made through the vector table on either machine. */
#include "pc/pc.h"

// Each routine loads a register block, issues the BIOS interrupt through pc_int and picks its
// result out of the block that comes back. This helper serves calls that need only AH and AL; the
// others fill a block themselves. Blocks built here start zeroed, so BH selects page 0 unless a
// call gives it another meaning.
static struct regs call(uint8_t n, uint8_t ah, uint8_t al)
{
    struct regs r = {};
    r.ah = ah;
    r.al = al;
    pc_int(n, &r);
    return r;
}

void pc_video_teletype(uint8_t c)
{
    call(0x10, 0x0E, c);                /* BH = 0: page 0 */
}

void pc_video_write(uint8_t c, uint8_t attr, uint16_t count)
{
    struct regs r = {};
    r.ah = 0x09;
    r.al = c;
    r.bl = attr;
    r.cx = count;
    pc_int(0x10, &r);
}

uint16_t pc_video_read(void)
{
    return call(0x10, 0x08, 0).ax;
}

void pc_video_set_cursor(uint8_t row, uint8_t col)
{
    struct regs r = {};
    r.ah = 0x02;
    r.dh = row;
    r.dl = col;
    pc_int(0x10, &r);
}

void pc_video_get_cursor(uint8_t *row, uint8_t *col)
{
    struct regs r = call(0x10, 0x03, 0);
    *row = r.dh;
    *col = r.dl;
}

void pc_video_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                        uint8_t bottom, uint8_t right)
{
    struct regs r = {};
    r.ah = 0x06;
    r.al = lines;
    // Here BH is the attribute for the blanked lines, not a page.
    r.bh = attr;
    r.ch = top;
    r.cl = left;
    r.dh = bottom;
    r.dl = right;
    pc_int(0x10, &r);
}

int16_t pc_kbd_ready(void)
{
    // The key stays in the BIOS buffer, so pc_kbd_read still has to fetch it.
    return (call(0x16, 0x01, 0).flags & PC_ZF) ? 0 : 1;
}

uint16_t pc_kbd_read(void)
{
    return call(0x16, 0x00, 0).ax;
}

void pc_int14(struct regs *r)
{
    pc_int(0x14, r);
}
