/* seam_bios.cc -- the machine's own BIOS calls from host code, through the vector table, and the seam's calls that name a buffer: int 14h's and the string write. */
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

void pc_int14_buf(struct regs *r, void *buf, uint16_t len)
{
    uint32_t far = sim_far_token(buf, len);
    r->es = (uint16_t)(far >> 16);
    r->di = (uint16_t)far;
    r->cx = len;
    pc_int(0x14, r);
    sim_far_release(far);
}

void pc_video_write_text(uint8_t row, uint8_t col, const char *s, uint16_t n, uint8_t attr)
{
    uint32_t far = sim_far_token((void *)s, n);
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ax = 0x1301;
    r.bl = attr;
    r.cx = n;
    r.dh = row;
    r.dl = col;
    r.es = (uint16_t)(far >> 16);
    r.bp = (uint16_t)far;
    pc_int(0x10, &r);
    sim_far_release(far);
}
