/* remote.cc -- one machine for a program and the programs it runs.
 *
 * On a PC the program DOS exec starts runs on the same machine as the one
 * that started it: the same screen, the same vector table with the hooks
 * the other left in, the same timer, keyboard and UART.  Here the machine
 * goes with the program that runs: a sim program DOS exec starts asks the
 * one that ran it for the machine's state (handover.cc) and runs the
 * machine itself until it ends, when the state goes back.  Meanwhile the
 * program that ran it waits on the channel between them, and is called
 * only where the machine reaches into it: a vector that points at one of
 * its handlers (a hook it left in), whose touches of the machine go back
 * over the channel, or a DOS file call, which is made where the files are
 * open, in the first program's process.  The host buffers a call shows at
 * far addresses (DS:DX, a parameter block) travel with it, and what the
 * other side wrote into them comes back.  A chain from the handler of a
 * hardware interrupt needs no answer and is sent without waiting for one,
 * with the handler's end in the same write. */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include "pc/sim/machine.h"

enum { M_INT = 1, M_CHAIN, M_INB, M_OUTB, M_FLAG, M_PEEK, M_IDLE, M_DELAY, M_HANDLER, M_FILES,
       M_TAKE, M_GIVE, M_REPLY };
#define W_ONEWAY 0x01           /* no reply */
#define W_IRQ 0x02              /* a handler taken from the 8259A: its registers are no answer */

struct wire {
    uint8_t type, n;            /* n: the interrupt, the handler's index */
    uint8_t level, flags;       /* level: the program whose handler is called */
    uint16_t a, b;              /* port and value; segment and offset; milliseconds */
    uint16_t buffers;           /* far buffers that follow */
    uint32_t vector;
    uint32_t extra;             /* bytes after them: a file call's DTA, the machine's state */
    struct regs r;
};

#define BUFFERS 16
#define DOS_AREA 0x8000         /* the PSP and DTA a file call reads and writes */
#define DOS_AREA_LEN 0x100

int remote_level;
int machine_far = -1;
static int parent_fd = -1;      /* the channel to the program that ran this one */
static int child_fd = -1;       /* the channel to the program this one runs */
static volatile pid_t child_pid;
static int answer_free;         /* running a hardware interrupt's handler for the machine */

static uint8_t queue[4096];     /* messages that wait for no reply, sent with the next */
static int queue_len, queue_fd = -1;

static int write_all(int fd, const void *p, size_t n)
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

static int flush_queue(void)
{
    int rc = queue_len ? write_all(queue_fd, queue, (size_t)queue_len) : 0;
    queue_len = 0;
    return rc;
}

static int put(int fd, const void *p, size_t n)
{
    if (queue_fd != fd && flush_queue() != 0)
        return -1;
    queue_fd = fd;
    if (queue_len + n > sizeof queue) {
        if (flush_queue() != 0)
            return -1;
        if (n > sizeof queue)
            return write_all(fd, p, n);
    }
    memcpy(queue + queue_len, p, n);
    queue_len += (int)n;
    return 0;
}

/* What came on each channel, the one from the program that ran this one
 * and the one from the program it runs, read as much at a time as there is. */
static struct { int head, len; uint8_t buf[8192]; } inbox[2];

static int get(int fd, void *p, size_t n)
{
    int k = fd == parent_fd ? 0 : 1;
    uint8_t *b = (uint8_t *)p;
    while (n) {
        if (!inbox[k].len) {
            ssize_t r = read(fd, inbox[k].buf, sizeof inbox[k].buf);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return -1;
            inbox[k].head = 0;
            inbox[k].len = (int)r;
        }
        size_t take = n < (size_t)inbox[k].len ? n : (size_t)inbox[k].len;
        memcpy(b, inbox[k].buf + inbox[k].head, take);
        inbox[k].head += (int)take;
        inbox[k].len -= (int)take;
        b += take;
        n -= take;
    }
    return 0;
}

/* A message with the buffers and the extra bytes given; one that waits
 * for a reply goes out now, with whatever was queued before it. */
static int send_with(int fd, struct wire *w, const struct far_buf *buf, int n, const void *extra)
{
    w->buffers = (uint16_t)n;
    if (put(fd, w, sizeof *w) != 0)
        return -1;
    for (int i = 0; i < n; i++) {
        uint16_t head[2] = { buf[i].seg, buf[i].len };
        if (put(fd, head, sizeof head) != 0 || put(fd, buf[i].p, buf[i].len) != 0)
            return -1;
    }
    if (w->extra && put(fd, extra, w->extra) != 0)
        return -1;
    return (w->flags & W_ONEWAY) ? 0 : flush_queue();
}

/* A call to the other side brings every buffer this side shows at a far
 * address, but those of the side it goes to, which has them itself; one
 * made for a hardware interrupt brings none, as it has no answer. */
static int send_call(int fd, struct wire *w, const void *extra)
{
    int to = fd == parent_fd ? remote_level - 1 : remote_level + 1;
    struct far_buf all[BUFFERS], out[BUFFERS];
    int n = (w->flags & (W_IRQ | W_ONEWAY)) ? 0 : mem_far_buffers(all, BUFFERS), k = 0;
    for (int i = 0; i < n; i++)
        if (mem_token_owner(all[i].seg) != to)
            out[k++] = all[i];
    return send_with(fd, w, out, k, extra);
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


/* A message as it came: its buffers stand at their segments until released. */
struct msg {
    struct wire w;
    struct far_buf got[BUFFERS];
    int n;
    uint8_t *extra;
};

static int receive(int fd, struct msg *m)
{
    m->extra = 0;
    m->n = 0;
    if (get(fd, &m->w, sizeof m->w) != 0)
        return -1;
    m->n = take_buffers(fd, &m->w, m->got);
    if (m->n < 0) {
        m->n = 0;
        return -1;
    }
    if (m->w.extra) {
        m->extra = (uint8_t *)malloc(m->w.extra);
        if (!m->extra || get(fd, m->extra, m->w.extra) != 0) {
            done_with(m->got, m->n);
            free(m->extra);
            return -1;
        }
    }
    return 0;
}

static void release(struct msg *m)
{
    done_with(m->got, m->n);
    free(m->extra);
}

static struct wire message(uint8_t type)
{
    struct wire w;
    memset(&w, 0, sizeof w);
    w.type = type;
    return w;
}

static void files_call(struct regs *r, uint8_t *area);

/* What this side is asked to do: a touch of the machine it holds (or
 * passes on towards it), a handler of its own (or of the program that ran
 * it), a file call. */
static int serve(int fd, struct msg *m)
{
    struct wire *w = &m->w;
    switch (w->type) {
    case M_INT: pc_int(w->n, &w->r); break;
    case M_CHAIN: pc_chain(w->vector, &w->r); break;
    case M_INB: w->b = pc_inb(w->a); break;
    case M_OUTB: pc_outb(w->a, (uint8_t)w->b); break;
    case M_FLAG: if (w->b) pc_sti(); else pc_cli(); break;
    case M_PEEK: w->b = pc_peekb(w->a, w->b); break;
    case M_IDLE: pc_idle(); break;
    case M_DELAY: pc_delay_ms(w->a); break;
    case M_HANDLER:
        if (w->level == remote_level) {
            int saved = answer_free;
            answer_free = (w->flags & W_IRQ) != 0;
            remote_run_handler(w->n, &w->r);
            answer_free = saved;
        } else {
            remote_handler(w->level, w->n, &w->r, w->flags & W_IRQ);
        }
        break;
    case M_FILES:
        if (m->extra && w->extra == DOS_AREA_LEN)
            files_call(&w->r, m->extra);
        break;
    }
    if (w->flags & W_ONEWAY)
        return 0;
    w->type = M_REPLY;
    w->flags = 0;
    return send_with(fd, w, m->got, m->n, m->extra);
}

/* Messages on fd until the reply to this side's call: the other side's
 * calls meanwhile (a handler run from the touch, a touch from the
 * handler) are served as they come.  The reply's extra bytes, if asked
 * for, are the caller's to free.  -1: the other side has gone. */
static int wait_reply(int fd, struct wire *reply, uint8_t **extra)
{
    for (;;) {
        struct msg m;
        if (receive(fd, &m) != 0)
            return -1;
        if (m.w.type == M_REPLY) {
            *reply = m.w;
            if (extra) {
                *extra = m.extra;
                m.extra = 0;
            }
            release(&m);
            return 0;
        }
        int rc = serve(fd, &m);
        release(&m);
        if (rc != 0)
            return -1;
    }
}

/* ---- touches of a machine that is elsewhere ---- */

/* The touch goes to the machine and waits for its answer.  When the
 * program that ran this one has gone, this one goes too; when the one it
 * runs ended holding the machine, the machine goes on here as it was. */
static int call_far(struct wire *w)
{
    int fd = machine_far;
    if (send_call(fd, w, 0) == 0 && wait_reply(fd, w, 0) == 0)
        return 0;
    if (fd == parent_fd)
        _exit(0);
    machine_far = -1;
    return -1;
}

void remote_int(uint8_t n, struct regs *r)
{
    struct wire w = message(M_INT);
    w.n = n;
    w.r = *r;
    if (call_far(&w) == 0)
        *r = w.r;
}

/* From the handler of a hardware interrupt, the chain is the handler's
 * last word about the registers: nothing waits for it. */
void remote_chain(pc_vector v, struct regs *r)
{
    struct wire w = message(M_CHAIN);
    w.vector = v;
    w.r = *r;
    if (answer_free) {
        w.flags = W_ONEWAY;
        if (send_call(machine_far, &w, 0) != 0 && machine_far == parent_fd)
            _exit(0);
        return;
    }
    if (call_far(&w) == 0)
        *r = w.r;
}

uint8_t remote_inb(uint16_t port)
{
    struct wire w = message(M_INB);
    w.a = port;
    w.b = 0xFF;
    call_far(&w);
    return (uint8_t)w.b;
}

void remote_outb(uint16_t port, uint8_t v)
{
    struct wire w = message(M_OUTB);
    w.a = port;
    w.b = v;
    call_far(&w);
}

void remote_flag(int on)
{
    struct wire w = message(M_FLAG);
    w.b = (uint16_t)on;
    call_far(&w);
}

uint8_t remote_peekb(uint16_t seg, uint16_t off)
{
    struct wire w = message(M_PEEK);
    w.a = seg;
    w.b = off;
    if (call_far(&w) != 0)
        return pc_peekb(seg, off);
    return (uint8_t)w.b;
}

void remote_idle(void)
{
    struct wire w = message(M_IDLE);
    call_far(&w);
}

void remote_delay(uint16_t ms)
{
    struct wire w = message(M_DELAY);
    w.a = ms;
    call_far(&w);
}

/* ---- the machine here, reaching into the programs below ---- */

/* A handler of a program that has ended is a bare IRET: on a PC its code
 * would be whatever the memory holds now.  One of a program this one runs
 * is there only if that program left the machine here (its state was not
 * this machine's).  When the program that ran this one is gone (killed),
 * this one goes too: its hooks, and the end of their interrupts, went
 * with it. */
void remote_handler(int level, int index, struct regs *r, int irq)
{
    int fd = level < remote_level ? parent_fd : level > remote_level ? child_fd : -1;
    if (fd < 0)
        return;
    struct wire w = message(M_HANDLER);
    w.n = (uint8_t)index;
    w.level = (uint8_t)level;
    w.flags = irq ? W_IRQ : 0;
    w.r = *r;
    if (send_call(fd, &w, 0) != 0 || wait_reply(fd, &w, 0) != 0) {
        if (fd == parent_fd)
            _exit(0);
        return;
    }
    *r = w.r;
}

/* The file call with the PSP and DTA it reads and writes, in the first
 * program's process, or passed on towards it. */
static void files_call(struct regs *r, uint8_t *area)
{
    if (parent_fd < 0) {
        memcpy(sim_mem + DOS_AREA, area, DOS_AREA_LEN);
        dos_files_call(r);
        memcpy(area, sim_mem + DOS_AREA, DOS_AREA_LEN);
        return;
    }
    struct wire w = message(M_FILES);
    uint8_t *back = 0;
    w.r = *r;
    w.extra = DOS_AREA_LEN;
    if (send_call(parent_fd, &w, area) != 0 || wait_reply(parent_fd, &w, &back) != 0)
        _exit(0);               /* the files have gone with the program that ran this one */
    *r = w.r;
    if (back && w.extra == DOS_AREA_LEN)
        memcpy(area, back, DOS_AREA_LEN);
    free(back);
}

int remote_files(struct regs *r)
{
    if (parent_fd < 0)
        return 0;
    files_call(r, sim_mem + DOS_AREA);
    return 1;
}

int remote_next_level(void)
{
    return remote_level + 1 < REMOTE_LEVELS ? remote_level + 1 : -1;
}

/* From a signal handler: a hang-up while the program this one runs holds
 * the machine is that program's to take, as its lines are. */
int remote_pass_hangup(void)
{
    if (machine_far < 0 || machine_far != child_fd || child_pid <= 0)
        return 0;
    kill(child_pid, SIGHUP);
    return 1;
}

/* A program runs with interrupts on, as DOS starts it.  It asks for the
 * machine, and gives it back as it ends; its calls are served meanwhile
 * until its end closes the channel.  One that ends holding the machine
 * (killed) leaves it here as it was when it started. */
void remote_serve(int fd, int pid)
{
    int saved_if = cpu_if;
    inbox[1].head = inbox[1].len = 0;
    child_fd = fd;
    child_pid = pid;
    cpu_if = 1;
    for (;;) {
        struct msg m;
        if (receive(fd, &m) != 0)
            break;
        int rc = 0;
        if (m.w.type == M_TAKE && machine_far < 0) {
            uint32_t size = machine_state_size();
            uint8_t *state = (uint8_t *)malloc(size);
            if (state) {
                machine_state_save(state);
                struct wire w = message(M_REPLY);
                w.extra = size;
                rc = send_with(fd, &w, 0, 0, state);
                free(state);
                machine_far = fd;
            }
        } else if (m.w.type == M_GIVE) {
            if (m.extra && machine_far == fd)
                machine_state_load(m.extra, m.w.extra);
            machine_far = -1;
        } else {
            rc = serve(fd, &m);
        }
        release(&m);
        if (rc != 0)
            break;
    }
    if (machine_far == fd)
        machine_far = -1;
    child_fd = -1;
    child_pid = 0;
    cpu_if = saved_if;
}

/* ---- a program run on another's machine ---- */

/* At the end the machine goes back, with what waits for the terminal
 * written first; a touch after that finds the machine there. */
static void give_back(void)
{
    if (machine_far >= 0 || parent_fd < 0)
        return;
    term_update(1);
    term_flush_plain();
    uint32_t size = machine_state_size();
    uint8_t *state = (uint8_t *)malloc(size);
    struct wire w = message(M_GIVE);
    w.flags = W_ONEWAY;
    if (state) {
        machine_state_save(state);
        w.extra = size;
    }
    send_with(parent_fd, &w, 0, 0, state);
    flush_queue();
    free(state);
    machine_far = parent_fd;
}

/* The machine's state, asked of the program that ran this one; with a
 * state that is not this machine's the machine stays there and every
 * touch goes to it. */
static void take_machine(void)
{
    struct wire w = message(M_TAKE);
    uint8_t *state = 0;
    if (send_call(parent_fd, &w, 0) != 0 || wait_reply(parent_fd, &w, &state) != 0)
        _exit(0);
    if (!state || machine_state_load(state, w.extra) != 0) {
        struct wire none = message(M_GIVE);
        none.flags = W_ONEWAY;
        send_with(parent_fd, &none, 0, 0, 0);
        flush_queue();
        free(state);
        return;
    }
    free(state);
    machine_far = -1;
    host_catch_hangups();
    atexit(give_back);
}

void remote_attach(void)
{
    const char *v = getenv("PC_MACHINE");
    int fd, level;
    if (!v || sscanf(v, "%d,%d", &fd, &level) != 2 || level < 1 || level >= REMOTE_LEVELS)
        return;
    unsetenv("PC_MACHINE");
    parent_fd = machine_far = fd;
    remote_level = level;
    mem_token_level(level);
    signal(SIGHUP, SIG_IGN);    /* until the machine is here, the one that has it hears the hang-up */
    signal(SIGTERM, SIG_IGN);
    signal(SIGINT, SIG_IGN);    /* the machine's keyboard has Ctrl-C */
    signal(SIGQUIT, SIG_IGN);
    take_machine();
}
