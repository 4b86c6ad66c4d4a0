/* seam_dos.cc -- the DOS calls of the seam that pass host buffers in DS:DX, through int 21h of the vector table. */
#include <stdlib.h>
#include <string.h>
#include "pc/sim/machine.h"

/* Failures come back as minus the DOS error code. */
static int16_t result(const struct regs *r)
{
    // Carry set means AX is an error code: AX = 2 with carry comes back as -2, while a handle of 5
    // without it stays 5.
    return (r->flags & PC_CF) ? (int16_t)-(int16_t)r->ax : (int16_t)r->ax;
}

/* int 21h with a host buffer in DS:DX. */
static void call21(struct regs *r, const void *buf, uint16_t len)
{
    uint32_t far = 0;
    // With a null buffer DS:DX keeps the zeros from setup, and there is no token to release
    // afterwards.
    if (buf) {
        far = sim_far_token((void *)buf, len);
        r->ds = (uint16_t)(far >> 16);
        r->dx = (uint16_t)(far & 0xFFFF);
    }
    pc_int(0x21, r);
    if (buf)
        sim_far_release(far);
}

static uint16_t name_len(const char *s)
{
    // The terminating NUL is counted, since DOS finds the end of a name by it: "A.TXT" gives 6.
    // The cap keeps a longer size from wrapping in 16 bits.
    size_t n = strlen(s) + 1;
    return n > 0xFFFF ? 0xFFFF : (uint16_t)n;
}

static void setup(struct regs *r, uint8_t ah)
{
    // Registers a caller leaves alone go in as 0; pc_dos_attr relies on this for AL = 0, the read
    // form of 43h.
    memset(r, 0, sizeof *r);
    r->ah = ah;
}

int16_t pc_dos_open(const char *name, uint8_t mode)
{
    struct regs r;
    setup(&r, 0x3D);
    r.al = mode;
    call21(&r, name, name_len(name));
    return result(&r);
}

int16_t pc_dos_create(const char *name, uint16_t attr)
{
    struct regs r;
    setup(&r, 0x3C);
    r.cx = attr;
    call21(&r, name, name_len(name));
    return result(&r);
}

int16_t pc_dos_create_new(const char *name, uint16_t attr)
{
    struct regs r;
    setup(&r, 0x5B);
    r.cx = attr;
    call21(&r, name, name_len(name));
    return result(&r);
}

int16_t pc_dos_read(int16_t h, void *buf, uint16_t n)
{
    struct regs r;
    setup(&r, 0x3F);
    r.bx = (uint16_t)h;
    r.cx = n;
    call21(&r, buf, n);
    return result(&r);
}

int16_t pc_dos_write(int16_t h, const void *buf, uint16_t n)
{
    struct regs r;
    setup(&r, 0x40);
    r.bx = (uint16_t)h;
    r.cx = n;
    call21(&r, buf, n);
    return result(&r);
}

int16_t pc_dos_delete(const char *name)
{
    struct regs r;
    setup(&r, 0x41);
    call21(&r, name, name_len(name));
    // Success is a plain 0 here, as AX carries no result for this call.
    return (r.flags & PC_CF) ? (int16_t)-(int16_t)r.ax : 0;
}

int16_t pc_dos_rename(const char *from, const char *to)
{
    struct regs r;
    setup(&r, 0x56);
    // The new name needs a token of its own in ES:DI, because call21 only places the old one in
    // DS:DX.
    uint32_t far = sim_far_token((void *)to, name_len(to));
    r.es = (uint16_t)(far >> 16);
    r.di = (uint16_t)(far & 0xFFFF);
    call21(&r, from, name_len(from));
    sim_far_release(far);
    return (r.flags & PC_CF) ? (int16_t)-(int16_t)r.ax : 0;
}

int16_t pc_dos_find(const char *name, uint16_t attr)
{
    struct regs r;
    setup(&r, 0x4E);
    r.cx = attr;
    call21(&r, name, name_len(name));
    // Only success or failure is returned; DOS leaves the match itself in the DTA.
    return (r.flags & PC_CF) ? (int16_t)-(int16_t)r.ax : 0;
}

int16_t pc_dos_attr(const char *name)
{
    struct regs r;
    setup(&r, 0x43);
    call21(&r, name, name_len(name));
    // The attributes come back in CX, so result(), which reads AX, would not do.
    return (r.flags & PC_CF) ? (int16_t)-(int16_t)r.ax : (int16_t)r.cx;
}

int16_t pc_dos_set_attr(const char *name, uint16_t attr)
{
    struct regs r;
    setup(&r, 0x43);
    r.al = 1;
    r.cx = attr;
    call21(&r, name, name_len(name));
    return (r.flags & PC_CF) ? (int16_t)-(int16_t)r.ax : 0;
}

const char *pc_dos_getenv(const char *name)
{
    return getenv(name);
}

int16_t pc_dos_exec(const char *path, const char *tail)
{
    uint8_t cmd[128];
    uint8_t block[14];
    size_t n = strlen(tail);
    // Count byte, 126 characters and the carriage return fill cmd's 128 bytes exactly; a longer
    // tail is cut.
    if (n > 126)
        n = 126;
    cmd[0] = (uint8_t)n;
    memcpy(cmd + 1, tail, n);
    // The return is not in the count: "/A" is stored as 2, '/', 'A', 0Dh, and the token covers n +
    // 2 = 4 bytes.
    cmd[n + 1] = '\r';
    uint32_t cmd_far = sim_far_token(cmd, (uint16_t)(n + 2));
    memset(block, 0, sizeof block);
    // Bytes 2 to 5 are the tail's far pointer, offset first, low byte first. The zero word before
    // it makes the program inherit the caller's environment.
    block[2] = (uint8_t)(cmd_far & 0xFF);
    block[3] = (uint8_t)(cmd_far >> 8 & 0xFF);
    block[4] = (uint8_t)(cmd_far >> 16 & 0xFF);
    block[5] = (uint8_t)(cmd_far >> 24);
    uint32_t block_far = sim_far_token(block, sizeof block);
    struct regs r;
    setup(&r, 0x4B);
    r.al = 0x00;
    r.es = (uint16_t)(block_far >> 16);
    r.bx = (uint16_t)(block_far & 0xFFFF);
    call21(&r, path, name_len(path));
    sim_far_release(block_far);
    sim_far_release(cmd_far);
    return (r.flags & PC_CF) ? (int16_t)-(int16_t)r.ax : 0;
}
