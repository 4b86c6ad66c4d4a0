/* services.cc -- DOS environment, program runs and the caller's line. */
#include <string.h>
#include <stdlib.h>
#include "pc/dos/dos.h"

// Looks up environment strings and runs other programs. pc_dos_exec builds the command line and
// parameter block in static storage, then passes DOS their addresses within the data segment.
const char *pc_dos_getenv(const char *name)
{
    return getenv(name);
}

// DOS reads this layout at ES:BX, so field order and packing are fixed.
struct exec_block {
    uint16_t env;
    uint16_t tail_off, tail_seg;
    uint16_t fcb1_off, fcb1_seg;
    uint16_t fcb2_off, fcb2_seg;
} __attribute__((packed));

int16_t pc_dos_exec(const char *path, const char *tail)
{
    static char line[128];              /* count, text, CR */
    static uint8_t fcb[16];             /* a blank FCB for both */
    static struct exec_block b;
    uint16_t ds = dos_ds();
    size_t n = tail ? strlen(tail) : 0;
    // 126 characters plus the count and CR fill line exactly.
    if (n > 126)
        n = 126;
    line[0] = (char)n;
    memcpy(line + 1, tail, n);
    line[n + 1] = '\r';
    memset(fcb, 0, sizeof fcb);
    memset(fcb + 1, ' ', 11);
    // Zero gives the child a copy of this program's environment.
    b.env = 0;
    b.tail_off = (uint16_t)(uintptr_t)line;
    b.fcb1_off = b.fcb2_off = (uint16_t)(uintptr_t)fcb;
    b.tail_seg = b.fcb1_seg = b.fcb2_seg = ds;
    struct regs r = {};
    r.ax = 0x4b00;
    r.ds = r.es = ds;
    r.dx = (uint16_t)(uintptr_t)path;
    r.bx = (uint16_t)(uintptr_t)&b;
    int16_t e = dos_call(&r);
    return e < 0 ? e : 0;
}

int16_t pc_com_inherit(uint8_t com, int16_t handle, uint8_t telnet)
{
    return 0;                   /* the caller is on the UART the BBS left */
}
