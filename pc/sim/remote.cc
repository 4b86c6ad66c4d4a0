/* remote.cc -- one machine for a program and the programs it runs.
 *
 * On a PC the program DOS exec starts runs on the same machine as the one
 * that started it: the same screen, the same vector table with the hooks
 * the other left in, the same timer, keyboard and UART.  Here the machine
 * lives in the process that came first.  A sim program it runs is a
 * process with no machine of its own: each touch of the machine (a port,
 * an interrupt, the interrupt flag, far memory, an idle, a delay) goes over
 * a channel to the machine and is done there, and the machine runs the
 * program's interrupt handlers over the same channel, as a CPU would.  The
 * host buffers a call shows at far addresses (DS:DX, a parameter block)
 * travel with it, and what the other side wrote into them comes back. */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include "pc/sim/machine.h"

enum { M_INT = 1, M_CHAIN, M_INB, M_OUTB, M_FLAG, M_PEEK, M_IDLE, M_DELAY, M_HANDLER, M_REPLY };

struct wire {
    uint8_t type, n;            /* n: the interrupt, the handler's index */
    uint16_t a, b;              /* port and value; segment and offset; milliseconds */
    uint16_t buffers;           /* far buffers that follow */
    uint32_t vector;
    struct regs r;
};

#define BUFFERS 16

int remote_level;
static int machine_fd = -1;                 /* a program: its channel to the machine */
static int program_fd[REMOTE_LEVELS];       /* the machine: each running program's channel, 0 none */

static int put(int fd, const void *p, size_t n)
{
    const uint8_t *b = (const uint8_t *)p;
    while (n) {
        ssize_t w = send(fd, b, n, MSG_NOSIGNAL);     /* a side that has gone is no signal */
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        b += w;
        n -= (size_t)w;
    }
    return 0;
}

static int get(int fd, void *p, size_t n)
{
    uint8_t *b = (uint8_t *)p;
    while (n) {
        ssize_t r = read(fd, b, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return -1;
        b += r;
        n -= (size_t)r;
    }
    return 0;
}

/* A message with the buffers given. */
static int send_with(int fd, struct wire *w, const struct far_buf *buf, int n)
{
    w->buffers = (uint16_t)n;
    if (put(fd, w, sizeof *w) != 0)
        return -1;
    for (int i = 0; i < n; i++) {
        uint16_t head[2] = { buf[i].seg, buf[i].len };
        if (put(fd, head, sizeof head) != 0 || put(fd, buf[i].p, buf[i].len) != 0)
            return -1;
    }
    return 0;
}

/* A call to the other side brings every buffer this side shows at a far
 * address, but those of the side it goes to, which has them itself. */
static int send_call(int fd, struct wire *w, int to)
{
    struct far_buf all[BUFFERS], out[BUFFERS];
    int n = mem_far_buffers(all, BUFFERS), k = 0;
    for (int i = 0; i < n; i++)
        if (mem_token_owner(all[i].seg) != to)
            out[k++] = all[i];
    return send_with(fd, w, out, k);
}

/* The buffers of a message: a call's stand at their segments while it is
 * served (pushed, held in got); a reply's are written back where they
 * came from, where the other side changed them. */
static int take_buffers(int fd, const struct wire *w, struct far_buf *got)
{
    int n = 0;
    for (int i = 0; i < w->buffers; i++) {
        uint16_t head[2];
        if (get(fd, head, sizeof head) != 0)
            return -1;
        uint8_t *p = (uint8_t *)malloc(head[1] ? head[1] : 1);
        if (!p || get(fd, p, head[1]) != 0) {
            free(p);
            return -1;
        }
        if (w->type == M_REPLY) {
            uint8_t *at = (uint8_t *)sim_far_ptr(head[0], 0, head[1]);
            if (at && memcmp(at, p, head[1]) != 0)
                memcpy(at, p, head[1]);
            free(p);
        } else if (n < BUFFERS && mem_foreign_push(head[0], p, head[1]) == 0) {
            got[n].seg = head[0];
            got[n].len = head[1];
            got[n++].p = p;
        } else {
            free(p);
        }
    }
    return n;
}

static void done_with(struct far_buf *got, int n)
{
    mem_foreign_pop(n);
    for (int i = 0; i < n; i++)
        free(got[i].p);
}

/* What one side is asked to do: the machine a touch, a program a handler. */
static void serve(struct wire *w)
{
    switch (w->type) {
    case M_INT: pc_int(w->n, &w->r); break;
    case M_CHAIN: pc_chain(w->vector, &w->r); break;
    case M_INB: w->b = pc_inb(w->a); break;
    case M_OUTB: pc_outb(w->a, (uint8_t)w->b); break;
    case M_FLAG: if (w->b) pc_sti(); else pc_cli(); break;
    case M_PEEK: w->b = pc_peekb(w->a, w->b); break;
    case M_IDLE: pc_idle(); break;
    case M_DELAY: pc_delay_ms(w->a); break;
    case M_HANDLER: remote_run_handler(w->n, &w->r); break;
    }
    w->type = M_REPLY;
}

/* Messages on fd until the reply to this side's call: the other side's
 * calls meanwhile (a handler run from the touch, a touch from the
 * handler) are served as they come.  -1: the other side has gone. */
static int wait_reply(int fd, struct wire *reply)
{
    for (;;) {
        struct wire w;
        struct far_buf got[BUFFERS];
        if (get(fd, &w, sizeof w) != 0)
            return -1;
        int n = take_buffers(fd, &w, got);
        if (n < 0)
            return -1;
        if (w.type == M_REPLY) {
            *reply = w;
            return 0;
        }
        serve(&w);
        int sent = send_with(fd, &w, got, n);
        done_with(got, n);
        if (sent != 0)
            return -1;
    }
}

/* ---- a program on another's machine ---- */

static void call_machine(struct wire *w)
{
    if (send_call(machine_fd, w, 0) != 0 || wait_reply(machine_fd, w) != 0)
        _exit(0);               /* the machine has gone, and the program with it */
}

void remote_attach(void)
{
    const char *v = getenv("PC_MACHINE");
    int fd, level;
    if (!v || sscanf(v, "%d,%d", &fd, &level) != 2 || level < 1 || level >= REMOTE_LEVELS)
        return;
    unsetenv("PC_MACHINE");
    machine_fd = fd;
    remote_level = level;
    mem_token_level(level);
    signal(SIGHUP, SIG_IGN);    /* the machine hears the hang-up, and the line drops there */
    signal(SIGTERM, SIG_IGN);
    signal(SIGINT, SIG_IGN);    /* the machine's keyboard has Ctrl-C */
    signal(SIGQUIT, SIG_IGN);
}

static struct wire message(uint8_t type)
{
    struct wire w;
    memset(&w, 0, sizeof w);
    w.type = type;
    return w;
}

void remote_int(uint8_t n, struct regs *r)
{
    struct wire w = message(M_INT);
    w.n = n;
    w.r = *r;
    call_machine(&w);
    *r = w.r;
}

void remote_chain(pc_vector v, struct regs *r)
{
    struct wire w = message(M_CHAIN);
    w.vector = v;
    w.r = *r;
    call_machine(&w);
    *r = w.r;
}

uint8_t remote_inb(uint16_t port)
{
    struct wire w = message(M_INB);
    w.a = port;
    call_machine(&w);
    return (uint8_t)w.b;
}

void remote_outb(uint16_t port, uint8_t v)
{
    struct wire w = message(M_OUTB);
    w.a = port;
    w.b = v;
    call_machine(&w);
}

void remote_flag(int on)
{
    struct wire w = message(M_FLAG);
    w.b = (uint16_t)on;
    call_machine(&w);
}

uint8_t remote_peekb(uint16_t seg, uint16_t off)
{
    struct wire w = message(M_PEEK);
    w.a = seg;
    w.b = off;
    call_machine(&w);
    return (uint8_t)w.b;
}

void remote_idle(void)
{
    struct wire w = message(M_IDLE);
    call_machine(&w);
}

void remote_delay(uint16_t ms)
{
    struct wire w = message(M_DELAY);
    w.a = ms;
    call_machine(&w);
}

/* ---- the machine ---- */

int remote_free_level(void)
{
    for (int l = 1; l < REMOTE_LEVELS; l++)
        if (!program_fd[l])
            return l;
    return -1;
}

/* A handler of a program that has gone is a bare IRET: on a PC its code
 * would be whatever the memory holds now. */
void remote_handler(int level, int index, struct regs *r)
{
    int fd = program_fd[level];
    if (!fd)
        return;
    struct wire w = message(M_HANDLER);
    w.n = (uint8_t)index;
    w.r = *r;
    if (send_call(fd, &w, level) != 0 || wait_reply(fd, &w) != 0)
        return;
    *r = w.r;
}

/* A program runs with interrupts on, as DOS starts it, and its calls are
 * served until its end closes the channel. */
void remote_serve(int fd, int level)
{
    int saved = cpu_if;
    program_fd[level] = fd;
    cpu_if = 1;
    for (;;) {
        struct wire w;
        struct far_buf got[BUFFERS];
        if (get(fd, &w, sizeof w) != 0)
            break;
        int n = take_buffers(fd, &w, got);
        if (n < 0)
            break;
        serve(&w);
        int sent = send_with(fd, &w, got, n);
        done_with(got, n);
        if (sent != 0)
            break;
    }
    program_fd[level] = 0;
    cpu_if = saved;
}
