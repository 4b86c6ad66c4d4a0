/* pc.h -- the machine seam: the only door to DOS, the BIOS and PC hardware. */
#ifndef PC_PC_H
#define PC_PC_H

#include <stdint.h>

/* Register block of an interrupt handler or of a service call.  The order
 * of the fields is fixed: the dos thunks build it on the stack. */
struct regs {
    union { uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint16_t dx; struct { uint8_t dl, dh; }; };
    uint16_t si, di, ds, es, flags;
    uint16_t bp;                /* ES:BP of a string write (int 10h AH=13h) */
};

#define PC_CF 0x0001            /* carry: DOS error */
#define PC_ZF 0x0040            /* zero: int 16h "no key" */
#define PC_IF 0x0200            /* interrupts enabled */

typedef void (*pc_handler)(struct regs *r);
typedef uint32_t pc_vector;     /* segment << 16 | offset, as DOS 35h gives it */

/* ---- interrupts and ports ---- */

/* A vector value that runs h with the interrupted registers.  A software
 * hook may change the block; the changed registers and the arithmetic
 * flags (CF, ZF, ...) are what its caller sees.  A hardware interrupt's
 * handler must leave the block as it found it (passing it on does), since
 * the code it interrupted gets it back.  At most 8 handlers. */
pc_vector pc_make_vector(pc_handler h);
pc_vector pc_get_vector(uint8_t n);             /* DOS 35h */
void pc_set_vector(uint8_t n, pc_vector v);     /* DOS 25h */
/* Runs the handler at v as "int" would, with the registers and flags of r
 * (IF as it is here); on return r holds the registers and flags that
 * handler left ("pass on"). */
void pc_chain(pc_vector v, struct regs *r);
/* A software interrupt through the current vector table. */
void pc_int(uint8_t n, struct regs *r);

void pc_cli(void);
void pc_sti(void);
uint8_t pc_inb(uint16_t port);
void pc_outb(uint16_t port, uint8_t v);
uint8_t pc_peekb(uint16_t seg, uint16_t off);   /* far memory, e.g. DS:DX of a hooked call */

/* ---- DOS (int 21h); failures return minus the DOS error code ---- */

#define PC_READ         0x00    /* open access modes */
#define PC_WRITE        0x01
#define PC_RDWR         0x02
#define PC_DENY_ALL     0x10    /* sharing modes */
#define PC_DENY_WRITE   0x20
#define PC_DENY_READ    0x30
#define PC_DENY_NONE    0x40

#define PC_SEEK_SET 0
#define PC_SEEK_CUR 1
#define PC_SEEK_END 2

#define PC_ATTR_READONLY 0x01
#define PC_ATTR_HIDDEN   0x02
#define PC_ATTR_SYSTEM   0x04

#define PC_ENOENT   2           /* file not found */
#define PC_ENOPATH  3
#define PC_EMFILE   4
#define PC_EACCES   5           /* access denied, also read-only */
#define PC_EBADF    6
#define PC_ESHARE   32          /* sharing violation */
#define PC_EEXIST   80          /* file exists (create new) */
#define PC_ENOMORE  18          /* no more files */

int16_t pc_dos_open(const char *name, uint8_t mode);            /* 3Dh */
int16_t pc_dos_create(const char *name, uint16_t attr);         /* 3Ch, truncates */
int16_t pc_dos_create_new(const char *name, uint16_t attr);     /* 5Bh: -PC_EEXIST if there */
int16_t pc_dos_read(int16_t h, void *buf, uint16_t n);          /* 3Fh: bytes read */
int16_t pc_dos_write(int16_t h, const void *buf, uint16_t n);   /* 40h: bytes written */
int32_t pc_dos_seek(int16_t h, int32_t off, uint8_t whence);    /* 42h: new position */
int32_t pc_dos_length(int16_t h);                               /* size; position kept */
int16_t pc_dos_close(int16_t h);                                /* 3Eh */
int16_t pc_dos_delete(const char *name);                        /* 41h */
int16_t pc_dos_rename(const char *from, const char *to);        /* 56h: 0, or minus the error */
int16_t pc_dos_find(const char *name, uint16_t attr);           /* 4Eh: 0 when found */
int16_t pc_dos_attr(const char *name);                          /* 4300h: the attributes */
int16_t pc_dos_set_attr(const char *name, uint16_t attr);       /* 4301h: 0, or minus the error */
void pc_dos_date(uint16_t *year, uint8_t *month, uint8_t *day); /* 2Ah */
void pc_dos_time(uint8_t *hour, uint8_t *min, uint8_t *sec, uint8_t *hund); /* 2Ch */
void pc_dos_putc(uint8_t c);                                    /* 02h */
uint8_t pc_dos_getch(void);                                     /* 08h: waits, no echo */
const char *pc_dos_getenv(const char *name);                    /* environment block */
int16_t pc_dos_exec(const char *path, const char *tail);        /* 4B00h: 0 once it ran */
uint8_t pc_dos_exit_code(void);                                 /* 4Dh: the last run's exit code */
int16_t pc_dos_is_console(int16_t h);   /* 4400h: 1 when handle h is the console's output */
int16_t pc_ansi_driver(void);           /* int 2Fh AX=1A00h: 1 when ANSI.SYS (or one like it) is loaded */

/* ---- BIOS video (int 10h, page 0) ---- */

void pc_video_teletype(uint8_t c);                              /* 0Eh */
void pc_video_write(uint8_t c, uint8_t attr, uint16_t count);   /* 09h, cursor stays */
/* 13h, AL=1: n characters of s with attr from row, col on, the cursor
 * after them; the caller keeps them on the row. */
void pc_video_write_text(uint8_t row, uint8_t col, const char *s, uint16_t n, uint8_t attr);
uint16_t pc_video_read(void);                                   /* 08h: attr << 8 | char */
void pc_video_set_cursor(uint8_t row, uint8_t col);             /* 02h */
void pc_video_get_cursor(uint8_t *row, uint8_t *col);           /* 03h */
void pc_video_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                        uint8_t bottom, uint8_t right);         /* 06h; 0 lines clears */

/* ---- BIOS keyboard (int 16h) ---- */

int16_t pc_kbd_ready(void);     /* 01h: 1 when a key waits */
uint16_t pc_kbd_read(void);     /* 00h: scan code << 8 | character; waits */

/* ---- serial drivers (int 14h): FOSSIL and DigiBoard calls ---- */

void pc_int14(struct regs *r);  /* AX, BX, DX, ES in and out */
/* The same with a buffer of the program's: ES:DI = buf, CX = len (FOSSIL
 * function 1Bh fills it). */
void pc_int14_buf(struct regs *r, void *buf, uint16_t len);

/* ---- the caller's line as the BBS hands it over ---- */

/* A BBS that starts a door with an open handle to the caller's
 * connection (a socket, a pipe or a terminal the door inherits) leaves
 * the serial port for the machine to wire: COM com on that handle, with
 * telnet spoken on it or as a plain line.  0 when the port is the
 * caller's line (or the machine's own wiring of the port stands), 1 when
 * the handle is not open as such a connection.  A DOS PC has nothing to
 * wire: a DOS program cannot inherit a handle, the line is the UART's. */
int16_t pc_com_inherit(uint8_t com, int16_t handle, uint8_t telnet);

/* ---- time ---- */

void pc_delay_ms(uint16_t ms);  /* interrupts keep running; main program only */
/* The main program has nothing to do until the next interrupt: dos releases
 * the time slice and halts, sim sleeps until the next device event.  For
 * the main program only: a hardware interrupt's handler never idles or
 * delays (its own line, in service, may be what would wake the halt), and
 * an idle called there returns at once. */
void pc_idle(void);

/* ---- the program ---- */

/* Entry of each program; the machine calls it and exits with its result. */
int pc_main(int argc, char **argv);

#endif
