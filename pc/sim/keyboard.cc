/* keyboard.cc -- BIOS keyboard (int 16h): the 15-key buffer, fed from standard input. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include "pc/sim/line.h"
#include "pc/sim/machine.h"
#include "pc/bios_data.h"
#include "pc/pic_regs.h"

#define BUF_START BDA_KBD_BUF
#define BUF_END   BDA_KBD_BUF_END       /* 16 slots: one stays free, so 15 keys */
#define KBD_IRQ   1
#define ESC_WAIT_US 50000       /* a lone ESC on a terminal: no sequence follows */
#define WAIT_LIMIT_US 60000000u /* manual clock, nothing to type: give up */

static uint8_t pending[4096];   /* host bytes not yet decoded into keys */
static int pending_len;
static int host_fd = -1;
static int host_eof;
static uint64_t last_read_host;
static int incomplete;          /* pending starts with a part of a sequence */
static int breaks;              /* Ctrl-Breaks the keyboard's interrupt has still to see */


/* The keyboard's host descriptor as the state loaded says, watched here. */
static void kbd_watch(void)
{
    if (host_fd >= 0)
        sim_fd_watch(host_fd, kbd_wants_host);
}

void kbd_reset(void)
{
    MACHINE_STATE(pending);
    MACHINE_STATE(pending_len);
    MACHINE_STATE(host_fd);
    MACHINE_STATE(host_eof);
    MACHINE_STATE(last_read_host);
    MACHINE_STATE(incomplete);
    MACHINE_STATE(breaks);
    machine_state_hooks(0, kbd_watch);
    mem_set16(0x400 + BDA_KBD_HEAD, BUF_START);
    mem_set16(0x400 + BDA_KBD_TAIL, BUF_START);
    pending_len = 0;
    host_fd = -1;
    host_eof = 0;
    incomplete = 0;
    breaks = 0;
}

static uint16_t next_slot(uint16_t off)
{
    off = (uint16_t)(off + 2);
    return off >= BUF_END ? BUF_START : off;
}

int sim_key_push(uint16_t code)
{
    uint16_t tail = mem_get16(0x400 + BDA_KBD_TAIL);
    if (next_slot(tail) == mem_get16(0x400 + BDA_KBD_HEAD))
        return 1;
    mem_set16(0x400 + tail, code);
    mem_set16(0x400 + BDA_KBD_TAIL, next_slot(tail));
    return 0;
}

void sim_key_break(void)
{
    breaks++;
    sim_irq_raise(KBD_IRQ);
}

/* int 09h, for the one key it has to act on: Ctrl-Break.  (Other keys go
 * into the buffer as they are decoded.) */
void kbd_int09(struct regs *r)
{
    sim_irq_lower(KBD_IRQ);     /* the scan code is read */
    while (breaks > 0) {
        breaks--;
        mem_set16(0x400 + BDA_KBD_HEAD, BUF_START);
        mem_set16(0x400 + BDA_KBD_TAIL, BUF_START);
        sim_key_push(0x0000);
        *BDA(BDA_BREAK) |= 0x80;
        struct regs u = *r;
        pc_int(0x1B, &u);
    }
    pc_outb(PIC_MASTER_CMD, PIC_OCW2_EOI);
}

int sim_key_count(void)
{
    int head = mem_get16(0x400 + BDA_KBD_HEAD), tail = mem_get16(0x400 + BDA_KBD_TAIL);
    return ((tail - head + (BUF_END - BUF_START)) % (BUF_END - BUF_START)) / 2;
}

static int key_room(void)
{
    return sim_key_count() < (BUF_END - BUF_START) / 2 - 1;
}

/* Decodes pending bytes into keys while the buffer has room.  A sequence
 * cut short is kept until more comes, its wait ends or input ends. */
static void decode_pending(void)
{
    int at = 0;
    incomplete = 0;
    while (at < pending_len && key_room()) {
        int final = host_fd < 0 || host_eof ||
                    clock_host_us() - last_read_host >= ESC_WAIT_US;
        uint16_t code;
        int used = sim_key_decode(pending + at, pending_len - at, final, &code);
        if (used == 0) {
            incomplete = 1;
            break;
        }
        if (code == SIM_KEY_BREAK)
            sim_key_break();
        else if (code)
            sim_key_push(code);
        at += used;
    }
    memmove(pending, pending + at, (size_t)(pending_len - at));
    pending_len -= at;
}

void kbd_poll_host(void)
{
    if (host_fd >= 0 && !host_eof && pending_len < (int)sizeof pending && key_room()) {
        struct pollfd p = {host_fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & POLLNVAL)) {
            host_eof = 1;
        } else if (p.revents) {
            /* a little at a time, so keys typed ahead stay in the pipe */
            int want = (int)sizeof pending - pending_len;
            if (want > 64)
                want = 64;
            ssize_t got = read(host_fd, pending + pending_len, (size_t)want);
            if (got > 0) {
                pending_len += (int)got;
                last_read_host = clock_host_us();
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                host_eof = 1;   /* ended, closed or unusable: no more keys */
            }
        }
    }
    if (pending_len)
        decode_pending();
}

int kbd_wants_host(void)
{
    return !host_eof && key_room() && pending_len < (int)sizeof pending;
}

uint64_t kbd_deadline_us(void)
{
    return incomplete && host_fd >= 0 && !host_eof ? last_read_host + ESC_WAIT_US : 0;
}

int kbd_is_line(int fd)
{
    struct stat a, b;
    if (!kbd_stdin_is_line() || fstat(fd, &a) != 0 || fstat(0, &b) != 0)
        return 0;
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode))
        return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/* Where the sysop's keys come from: standard input, unless a serial line
 * reads it; then the controlling terminal, or nothing, so that no byte of
 * the caller's ever reaches the sysop's keys.  A BBS that runs the door on
 * a pty makes that pty its controlling terminal too: then there is no
 * local keyboard, which standard error is told once (unless it is the
 * line as well). */
int kbd_source(void)
{
    if (!kbd_stdin_is_line())
        return 0;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    int line_is_ctty = isatty(0) && tcgetsid(0) == getsid(0);
    if (fd >= 0 && (!isatty(fd) || line_is_ctty)) {
        if (isatty(fd) && !kbd_is_line(2))
            fprintf(stderr, "The caller's line is this terminal: no local keyboard, no local screen.\n");
        close(fd);
        fd = -1;
    }
    return fd;
}

int kbd_stdin_is_line(void)
{
    char name[8];
    for (int n = 1; n <= 4; n++) {
        snprintf(name, sizeof name, "PC_COM%d", n);
        if (line_reads_stdin(getenv(name)))
            return 1;
    }
    return 0;
}

void kbd_detach(void)
{
    if (host_fd >= 0)
        sim_fd_unwatch(host_fd);
    host_fd = -1;
    pending_len = 0;            /* what came from there was not the sysop's */
    incomplete = 0;
}

void kbd_attach(int fd, int tty)
{
    host_fd = fd;
    host_eof = 0;
    sim_fd_watch(fd, kbd_wants_host);
}

void sim_keys_text(const char *bytes)
{
    int n = (int)strlen(bytes);
    if (n > (int)sizeof pending - pending_len)
        n = (int)sizeof pending - pending_len;
    memcpy(pending + pending_len, bytes, (size_t)n);
    pending_len += n;
    last_read_host = clock_host_us();
    decode_pending();
}

static int key_peek(uint16_t *code)
{
    kbd_poll_host();
    uint16_t head = mem_get16(0x400 + BDA_KBD_HEAD);
    if (head == mem_get16(0x400 + BDA_KBD_TAIL))
        return 0;
    *code = mem_get16(0x400 + head);
    return 1;
}

static void key_drop(void)
{
    uint16_t head = mem_get16(0x400 + BDA_KBD_HEAD);
    mem_set16(0x400 + BDA_KBD_HEAD, next_slot(head));
    kbd_poll_host();            /* room again: more typed-ahead keys come in */
}

/* Waits as the BIOS does, with interrupts on.  With a manual clock and
 * nothing that could still type, the wait ends after a minute of machine
 * time with code 0, so a test never hangs on it. */
static uint16_t key_wait(void)
{
    uint16_t code;
    uint64_t start = sim_now_us();
    cpu_if = 1;
    while (!key_peek(&code)) {
        if (clock_is_manual() && (host_fd < 0 || host_eof) && !pending_len &&
            sim_now_us() - start >= WAIT_LIMIT_US)
            return 0;
        pc_idle();
    }
    key_drop();
    return code;
}

void kbd_int16(struct regs *r)
{
    uint16_t code;
    switch (r->ah) {
    case 0x00:
    case 0x10:
        r->ax = key_wait();
        break;
    case 0x01:
    case 0x11:
        if (key_peek(&code)) {
            r->ax = code;
            r->flags &= (uint16_t)~PC_ZF;
        } else {
            r->flags |= PC_ZF;
        }
        break;
    case 0x02:
        r->al = 0;              /* no shift keys held */
        break;
    case 0x05:
        r->al = (uint8_t)sim_key_push(r->cx);
        break;
    default:
        break;
    }
}
