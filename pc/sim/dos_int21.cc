/* dos_int21.cc -- DOS (int 21h): the dispatcher, console, clock, vectors and the end of a program. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "pc/sim/machine.h"
#include "pc/sim/smb.h"

static uint8_t extended_scan;   /* 07h/08h: second half of an extended key */
static uint8_t break_flag;      /* a Ctrl-Break, flagged by DOS's int 1Bh handler */
static uint8_t break_on;        /* BREAK ON: every call looks for a break */
int stdout_fd = -1;             /* wired by dos_attach, kept across resets */

void dos_reset(void)
{
    extended_scan = 0;
    break_flag = 0;
    break_on = 0;
    MACHINE_STATE(extended_scan);
    MACHINE_STATE(break_flag);
    MACHINE_STATE(break_on);
    MACHINE_STATE(stdout_fd);
}

void dos_int1b(struct regs *r)
{
    break_flag = 1;
}

int far_string(uint16_t seg, uint16_t off, char *out, int cap)
{
    for (int i = 0; i < cap; i++) {
        out[i] = (char)pc_peekb(seg, (uint16_t)(off + i));
        if (!out[i])
            return i;
    }
    out[cap - 1] = 0;
    return -1;
}

void dos_fail(struct regs *r, uint16_t code)
{
    r->ax = code;
    r->flags |= PC_CF;
}

void dos_ok(struct regs *r)
{
    r->flags &= (uint16_t)~PC_CF;
}

void dos_console_out(uint8_t c)
{
    if (stdout_plain)
        term_plain_putc(c);
    ansi_putc(c);
}

uint16_t dos_stdout_out(const uint8_t *p, uint16_t n)
{
    if (stdout_fd < 0) {
        for (uint16_t i = 0; i < n; i++)
            dos_console_out(p[i]);
        return n;
    }
    uint16_t done = 0;
    while (done < n) {
        ssize_t w = write(stdout_fd, p + done, n - done);
        if (w <= 0)
            break;
        done = (uint16_t)(done + w);
    }
    return done;
}

static void stdout_putc(uint8_t c)
{
    dos_stdout_out(&c, 1);
}

/* Without a COMSPEC of its own the machine's command interpreter is the
 * host's shell ($SHELL, else /bin/sh), named on drive Z:, the host's root,
 * as DOSBox names its Z:\COMMAND.COM. */
static void default_comspec(void)
{
    const char *v = getenv("COMSPEC");
    if (v && *v)
        return;
    const char *shell = getenv("SHELL");
    if (!shell || shell[0] != '/' || access(shell, X_OK) != 0)
        shell = "/bin/sh";
    char dos[256];
    int n = snprintf(dos, sizeof dos, "Z:%s", shell);
    if (n < 0 || n >= (int)sizeof dos)
        return;
    for (char *p = dos; *p; p++)
        if (*p == '/')
            *p = '\\';
    setenv("COMSPEC", dos, 1);
}

/* PC_STDOUT=PATH: standard output redirected to a new file, as "> PATH"
 * leaves it for a program.  Programs run from this one inherit the open
 * file (PC_STDOUT=fd:N), as DOS children inherit handle 1, so they append
 * to it instead of starting it again. */
void dos_attach(void)
{
    default_comspec();
    smb_attach();
    const char *path = getenv("PC_STDOUT");
    if (!path || !*path)
        return;
    if (!strncmp(path, "fd:", 3)) {
        stdout_fd = atoi(path + 3);
        return;
    }
    stdout_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (stdout_fd < 0) {
        fprintf(stderr, "PC_STDOUT=%s: the file cannot be created\n", path);
        exit(3);
    }
    char inherited[16];
    snprintf(inherited, sizeof inherited, "fd:%d", stdout_fd);
    setenv("PC_STDOUT", inherited, 1);
}

void dos_detach(void)
{
    if (stdout_fd > 2)
        close(stdout_fd);
    stdout_fd = -1;
}

/* int 16h: 00h a key (waits), 01h the waiting key or FFFFh for none. */
static uint16_t bios_key(uint8_t ah)
{
    struct regs k = sim_call(0x16, (uint16_t)(ah << 8), 0, 0, 0);
    return k.flags & PC_ZF && ah == 0x01 ? 0xFFFF : k.ax;
}

/* The waiting key, or FFFFh; the 0000h that a Ctrl-Break leaves in the
 * buffer is no key of the console's and is read away. */
static uint16_t con_peek(void)
{
    uint16_t k;
    while ((k = bios_key(0x01)) == 0x0000)
        bios_key(0x00);
    return k;
}

/* As DOS raises a break: "^C" echoed, then int 23h with the caller's
 * registers.  A handler that returns lets the call go on. */
static void raise_break(const struct regs *r)
{
    break_flag = 0;
    stdout_putc('^');
    stdout_putc('C');
    stdout_putc('\r');
    stdout_putc('\n');
    struct regs u = *r;
    pc_int(0x23, &u);
}

/* DOS's check: a flagged Ctrl-Break, or a Ctrl-C waiting in the buffer
 * (taken from it). */
static void break_check(const struct regs *r)
{
    if (!break_flag) {
        uint16_t k = con_peek();
        if (k == 0xFFFF || (k & 0xFF) != 3)
            return;
        bios_key(0x00);
    }
    raise_break(r);
}

/* Console input and output look for a break whatever BREAK says, but for
 * 06h and 07h; with BREAK ON every call does. */
static int checks_break(uint8_t ah)
{
    if (ah == 0x33)
        return 0;
    return break_on || (ah >= 0x01 && ah <= 0x0C && ah != 0x06 && ah != 0x07);
}

/* 01h/07h/08h: a character; an extended key comes as 0, then its scan code.
 * Checking, a Ctrl-C or a Ctrl-Break during the wait raises the break and
 * the wait goes on. */
static uint8_t read_char(const struct regs *r, int check)
{
    if (extended_scan) {
        uint8_t s = extended_scan;
        extended_scan = 0;
        return s;
    }
    for (;;) {
        uint16_t k = bios_key(0x00);
        uint8_t c = k & 0xFF;
        if (check && (break_flag || c == 3)) {
            raise_break(r);
            if (c == 3)
                continue;
        }
        if (k == 0x0000)        /* a Ctrl-Break's */
            continue;
        if (c == 0)
            extended_scan = (uint8_t)(k >> 8);
        return c;
    }
}

/* A call on a device handle (the console) or for the DTA's address is
 * answered by the machine; the files' calls go where the files are. */
static int console_call(const struct regs *r)
{
    if (r->ah == 0x2F)
        return 1;
    return r->bx < 5 && (r->ah == 0x3E || r->ah == 0x3F || r->ah == 0x40 || r->ah == 0x42 || r->ah == 0x44);
}

static void dos_vectors(struct regs *r)
{
    if (r->ah == 0x25) {
        cpu_set_vector(r->al, (pc_vector)r->ds << 16 | r->dx);
    } else {
        pc_vector v = cpu_vector(r->al);
        r->es = (uint16_t)(v >> 16);
        r->bx = (uint16_t)(v & 0xFFFF);
    }
}

void dos_int21(struct regs *r)
{
    uint16_t year;
    uint8_t month, day, wday, hund;
    dos_ok(r);
    if (checks_break(r->ah))
        break_check(r);
    switch (r->ah) {
    case 0x01:
        r->al = read_char(r, 1);
        stdout_putc(r->al);
        break;
    case 0x02:
        stdout_putc(r->dl);
        r->al = r->dl;
        break;
    case 0x06:
        if (r->dl != 0xFF) {
            stdout_putc(r->dl);
            r->al = r->dl;
        } else if (extended_scan || con_peek() != 0xFFFF) {
            r->al = read_char(r, 0);
            r->flags &= (uint16_t)~PC_ZF;
        } else {
            r->al = 0;
            r->flags |= PC_ZF;
        }
        break;
    case 0x07:
    case 0x08:
        r->al = read_char(r, r->ah == 0x08);
        break;
    case 0x09:
        for (uint16_t i = 0; i < 0xFFFF; i++) {
            uint8_t c = pc_peekb(r->ds, (uint16_t)(r->dx + i));
            if (c == '$')
                break;
            stdout_putc(c);
        }
        r->al = '$';
        break;
    case 0x0B:
        r->al = (extended_scan || con_peek() != 0xFFFF) ? 0xFF : 0x00;
        break;
    case 0x33:                  /* BREAK: 00h get, 01h set (DL); 05h the boot drive */
        if (r->al == 0x00)
            r->dl = break_on;
        else if (r->al == 0x01)
            break_on = r->dl & 1;
        else if (r->al == 0x05)
            r->dl = 3;          /* C: */
        break;
    case 0x19:
        r->al = 2;              /* C: */
        break;
    case 0x25:
    case 0x35:
        dos_vectors(r);
        break;
    case 0x2A:
        clock_date(&year, &month, &day, &wday);
        r->cx = year;
        r->dh = month;
        r->dl = day;
        r->al = wday;
        break;
    case 0x2C:
        clock_time(&r->ch, &r->cl, &r->dh, &hund);
        r->dl = hund;
        break;
    case 0x30:
        r->ax = 0x0005;         /* DOS 5.0 */
        r->bx = 0;
        break;
    case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x40: case 0x41:
    case 0x42: case 0x43: case 0x44: case 0x4E: case 0x4F: case 0x2F: case 0x5B: case 0x56:
        if (!console_call(r) && remote_files(r))
            break;
        dos_files_call(r);
        break;
    case 0x4B:
        dos_exec_call(r);
        break;
    case 0x4C:
        exit(r->al);
        break;
    case 0x4D:
        r->ax = last_exit_code;
        break;
    default:
        dos_fail(r, 1);         /* invalid function */
        break;
    }
}
