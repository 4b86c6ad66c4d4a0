/* files.cc -- DOS file calls that pass a name or a buffer in DS:DX: open, create, read, write, delete, rename, find. */
#include "pc/dos/dos.h"

// Requests that pass a name or buffer load DS with dos_ds() and DX with the pointer's low 16 bits,
// so what is passed must lie within that segment's 64 KB. Most then come through here, where carry
// turns AX into a negative error code.
int16_t dos_call(struct regs *r)
{
    pc_int(0x21, r);
    return r->flags & PC_CF ? -(int16_t)r->ax : (int16_t)r->ax;
}

static int16_t name_call(uint16_t ax, const char *name, uint16_t cx)
{
    struct regs r = {};
    r.ax = ax;
    r.cx = cx;
    r.ds = dos_ds();
    r.dx = (uint16_t)(uintptr_t)name;
    return dos_call(&r);
}

// The mode fills AL: PC_RDWR with PC_DENY_WRITE makes AX 3D22h.
int16_t pc_dos_open(const char *name, uint8_t mode) { return name_call(0x3d00 | mode, name, 0); }
int16_t pc_dos_create(const char *name, uint16_t attr) { return name_call(0x3c00, name, attr); }
int16_t pc_dos_create_new(const char *name, uint16_t attr) { return name_call(0x5b00, name, attr); }
int16_t pc_dos_delete(const char *name)
{
    int16_t e = name_call(0x4100, name, 0);
    return e < 0 ? e : 0;
}

int16_t pc_dos_rename(const char *from, const char *to)
{
    struct regs r = {};
    r.ax = 0x5600;
    r.ds = r.es = dos_ds();
    r.dx = (uint16_t)(uintptr_t)from;
    r.di = (uint16_t)(uintptr_t)to;
    int16_t e = dos_call(&r);
    return e < 0 ? e : 0;
}

int16_t pc_dos_attr(const char *name)
{
    struct regs r = {};
    r.ax = 0x4300;
    r.ds = dos_ds();
    r.dx = (uint16_t)(uintptr_t)name;
    int16_t e = dos_call(&r);
    // The attributes come back in CX, which name_call does not hand on, hence the separate block.
    return e < 0 ? e : (int16_t)r.cx;
}

int16_t pc_dos_set_attr(const char *name, uint16_t attr)
{
    int16_t e = name_call(0x4301, name, attr);
    return e < 0 ? e : 0;
}

static int16_t io_call(uint16_t ax, int16_t h, const void *buf, uint16_t n)
{
    struct regs r = {};
    r.ax = ax;
    r.bx = h;
    r.cx = n;
    r.ds = dos_ds();
    r.dx = (uint16_t)(uintptr_t)buf;
    return dos_call(&r);
}

// A count above 32767 would come back negative and read as an error, so keep n below that.
int16_t pc_dos_read(int16_t h, void *buf, uint16_t n) { return io_call(0x3f00, h, buf, n); }
// Writing 0 bytes sets the file's end at the current position.
int16_t pc_dos_write(int16_t h, const void *buf, uint16_t n) { return io_call(0x4000, h, buf, n); }

/* Finds use a transfer area of our own: the default one at PSP:80h would
 * overwrite the command tail. */
static uint8_t dta[48];

int16_t pc_dos_find(const char *name, uint16_t attr)
{
    struct regs r = {};
    r.ax = 0x1a00;
    r.ds = dos_ds();
    r.dx = (uint16_t)(uintptr_t)dta;
    // The transfer area must be set before the search, which writes its result there.
    pc_int(0x21, &r);
    int16_t e = name_call(0x4e00, name, attr);
    return e < 0 ? e : 0;
}
