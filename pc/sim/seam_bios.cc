/* seam_bios.cc -- the machine's own BIOS calls from host code, through the vector table. */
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
