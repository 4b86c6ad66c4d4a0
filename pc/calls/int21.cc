/* int21.cc -- the seam's DOS calls that pass no buffer, made through int 21h of the vector table on either machine. */
#include "pc/pc.h"

// A DOS request here is a zeroed register block, filled in, run through pc_int and read back for
// the answer. Requests that need only AH and AL share this helper; the rest build their own block.
// Seek and close test carry and return the error code negated, and the length is found by seeking.
static struct regs call(uint8_t ah, uint8_t al)
{
    struct regs r = {};
    r.ah = ah;
    r.al = al;
    pc_int(0x21, &r);
    return r;
}

int32_t pc_dos_seek(int16_t h, int32_t off, uint8_t whence)
{
    struct regs r = {};
    r.ah = 0x42;
    r.al = whence;
    r.bx = (uint16_t)h;
    // The offset travels as CX:DX and the new position returns as DX:AX: 70000 goes out as CX 1,
    // DX 4464.
    r.cx = (uint16_t)((uint32_t)off >> 16);
    r.dx = (uint16_t)off;
    pc_int(0x21, &r);
    if (r.flags & PC_CF)
        return -(int32_t)r.ax;
    return (int32_t)((uint32_t)r.dx << 16 | r.ax);
}

int32_t pc_dos_length(int16_t h)
{
    int32_t at = pc_dos_seek(h, 0, PC_SEEK_CUR);
    if (at < 0)
        return at;
    // The end's offset is the size, so the old position must be read first and put back after.
    int32_t len = pc_dos_seek(h, 0, PC_SEEK_END);
    pc_dos_seek(h, at, PC_SEEK_SET);
    return len;
}

int16_t pc_dos_close(int16_t h)
{
    struct regs r = {};
    r.ah = 0x3E;
    r.bx = (uint16_t)h;
    pc_int(0x21, &r);
    return (r.flags & PC_CF) ? (int16_t)-(int16_t)r.ax : 0;
}

void pc_dos_date(uint16_t *year, uint8_t *month, uint8_t *day)
{
    struct regs r = call(0x2A, 0);
    *year = r.cx;
    *month = r.dh;
    *day = r.dl;
}

void pc_dos_time(uint8_t *hour, uint8_t *min, uint8_t *sec, uint8_t *hund)
{
    struct regs r = call(0x2C, 0);
    *hour = r.ch;
    *min = r.cl;
    *sec = r.dh;
    *hund = r.dl;
}

void pc_dos_putc(uint8_t c)
{
    struct regs r = {};
    r.ah = 0x02;
    r.dl = c;
    pc_int(0x21, &r);
}

uint8_t pc_dos_getch(void)
{
    return call(0x08, 0).al;
}

uint8_t pc_dos_exit_code(void)
{
    return call(0x4D, 0).al;
}

pc_vector pc_get_vector(uint8_t n)
{
    struct regs r = call(0x35, n);
    return (pc_vector)r.es << 16 | r.bx;
}

void pc_set_vector(uint8_t n, pc_vector v)
{
    struct regs r = {};
    r.ah = 0x25;
    r.al = n;
    r.ds = (uint16_t)(v >> 16);         /* DS:DX is the handler, not a buffer */
    r.dx = (uint16_t)v;
    pc_int(0x21, &r);
}

int16_t pc_dos_is_console(int16_t h)
{
    struct regs r = {};
    r.ax = 0x4400;
    r.bx = (uint16_t)h;
    pc_int(0x21, &r);
    // Both bits must be set: for a disk file the low bits hold the drive number, so bit 1 alone is
    // also set on drive C.
    return !(r.flags & PC_CF) && (r.dx & 0x82) == 0x82;  /* a device, console output */
}

int16_t pc_ansi_driver(void)
{
    struct regs r = {};
    r.ax = 0x1A00;
    pc_int(0x2F, &r);
    return r.al == 0xFF;
}
