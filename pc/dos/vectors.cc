/* vectors.cc -- the interrupt vector table and handler slots. */
#include "pc/dos/dos.h"

pc_handler dos_handlers[8];

pc_vector pc_make_vector(pc_handler h)
{
    for (int i = 0; i < 8; i++)
        if (!dos_handlers[i] || dos_handlers[i] == h) {
            dos_handlers[i] = h;
            return (pc_vector)dos_cs() << 16 | (uint16_t)((uintptr_t)dos_thunks + i * 8);
        }
    return 0;
}

pc_vector pc_get_vector(uint8_t n)
{
    struct regs r = {};
    r.ax = 0x3500 | n;
    pc_int(0x21, &r);
    return (pc_vector)r.es << 16 | r.bx;
}

void pc_set_vector(uint8_t n, pc_vector v)
{
    struct regs r = {};
    r.ax = 0x2500 | n;
    r.ds = v >> 16;
    r.dx = (uint16_t)v;
    pc_int(0x21, &r);
}

void pc_int(uint8_t n, struct regs *r)
{
    pc_vector v = (pc_vector)dos_peekw(0, n * 4 + 2) << 16 | dos_peekw(0, n * 4);
    pc_chain(v, r);
}
