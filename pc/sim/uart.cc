/* uart.cc -- 8250, 16450 and 16550A UARTs at COM1..COM4, timed by the divisor left in them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "pc/sim/machine.h"
#include "pc/sim/uart.h"
#include "pc/uart_regs.h"

#define COMS 4
#define LOG_MAX 256
#define FLUSH_US 2000           /* output waits at most this long for company */
#define POLL_HOST_US 1000       /* the host descriptor is read at most this often */
#define UNUSED_US 3000000       /* machine time after which an untouched wired port is told */


struct uart {
    int present, type;
    int driver;                 /* an int 14h stand-in owns the line; the UART is gone */
    uint16_t base;
    int irq;
    uint8_t ier, lcr, mcr, scr, dll, dlm;
    uint8_t fifo_on, trigger;
    uint8_t fifo_bits;          /* 16550 without the A: FCR bit 0 shows in IIR (10b), no FIFO */
    uint8_t lsr_err;            /* overrun and the like, until LSR is read */
    uint8_t msr_now, msr_delta;
    uint8_t rbr;                /* last byte read, for reads of an empty RBR */
    uint8_t rx[16];
    uint8_t rx_err[16];         /* PE, FE, BI of each byte, shown in LSR at the top */
    int rx_head, rx_n;
    uint8_t tx[16];
    int tx_head, tx_n;
    int tsr_full;
    uint8_t tsr;
    uint64_t tsr_done;          /* ns */
    int thre_int;               /* transmitter-empty interrupt latched */
    int rx_busy;                /* a byte from the line on the wire */
    uint8_t rx_byte, rx_byte_err;
    int ignore_rts;             /* the caller sends on with RTS down */
    uint8_t glitch_bits;        /* MSR inputs held low until glitch_end */
    uint64_t glitch_end;        /* us */
    uint32_t tsr_lost;          /* bytes cut off in the shift register */
    uint32_t thre_every, thre_raised, thre_lost;  /* every nth THRE interrupt is taken away */
    uint8_t sched_bits;         /* glitches from the wiring: these inputs drop ... */
    uint32_t sched_down_us, sched_every_us, sched_left;  /* ... for down_us, every every_us */
    uint64_t sched_next;        /* us of the next one */
    uint32_t line_bps;          /* the caller's own rate; 0: whatever the UART is set to */
    uint64_t rx_done, rx_free;  /* ns: the byte completes; the wire is free */
    uint64_t rx_activity;       /* ns: last byte in or out of the receive FIFO */
    int timeout_int;
    int irq_out;
    int watched;                /* the host descriptor the idle wakes on; -1: none */
    uint32_t overruns, sent;
    uint64_t last_poll;         /* host us */
    struct line line;
    struct sim_line_event log[LOG_MAX];
    int log_n;
    int recv_pos;
    int touched;                /* the program has read or written a register */
};

static struct uart coms[COMS];
static int irq_level[16];       /* the bus's IRQ lines as last driven */
static FILE *line_log;
static const uint16_t bases[COMS] = {
    UART_COM1_BASE, UART_COM2_BASE, UART_COM3_BASE, UART_COM4_BASE
};

static uint64_t now_ns(void) { return sim_now_us() * 1000u; }

static struct uart *by_port(uint16_t port)
{
    for (int i = 0; i < COMS; i++)
        if ((port & ~(UART_PORTS - 1)) == coms[i].base)
            return &coms[i];
    return 0;
}

static struct uart *by_com(int com)
{
    return com >= 1 && com <= COMS ? &coms[com - 1] : 0;
}

/* One character on the wire: start, data, parity and stop bits at the
 * divisor's rate (1.8432 MHz / 16 / divisor). */
static uint64_t char_ns(const struct uart *u)
{
    uint32_t div = (uint32_t)u->dlm << 8 | u->dll;
    uint32_t wlen = u->lcr & UART_LCR_WLEN;
    uint32_t half = 2 * (1 + 5 + wlen) + ((u->lcr & UART_LCR_PARITY) ? 2 : 0);
    if (!div)
        div = 65536;
    half += (u->lcr & UART_LCR_STOP) ? (wlen == UART_LCR_WLEN5 ? 3 : 4) : 2;
    return (uint64_t)half * div * 1000000000u / (2 * UART_BASE_BPS);
}

static int fifo_size(const struct uart *u) { return u->fifo_on ? 16 : 1; }

/* ---- a line with a rate of its own ---- */

static uint32_t uart_bps(const struct uart *u)
{
    uint32_t div = (uint32_t)u->dlm << 8 | u->dll;
    return UART_BASE_BPS / (div ? div : 65536u);
}

/* Within 3%, a UART samples the caller's bits where they are. */
static int rate_matches(const struct uart *u)
{
    uint32_t a = uart_bps(u), b = u->line_bps;
    if (!b)
        return 1;
    return (a > b ? a - b : b - a) * 100u <= 3u * b;
}

/* A character timed at the caller's rate, as the caller sends it. */
static uint64_t line_char_ns(const struct uart *u)
{
    if (!u->line_bps)
        return char_ns(u);
    return char_ns(u) * uart_bps(u) / u->line_bps;
}

/* What a receiver sampling at the wrong rate makes of a character: the
 * bits land in the wrong places; a fixed mix of the byte and the two
 * rates stands for it. */
static uint8_t garble(const struct uart *u, uint8_t c)
{
    uint32_t x = (uint32_t)c * 0x9E37u ^ uart_bps(u) ^ (u->line_bps << 3);
    return (uint8_t)(x ^ x >> 8 ^ 0xA5);
}

/* ---- interrupts ---- */

static uint8_t top_err(const struct uart *u) { return u->rx_n ? u->rx_err[u->rx_head] : 0; }

static uint8_t source(const struct uart *u)
{
    if ((u->ier & UART_IER_RLSI) && ((u->lsr_err & UART_LSR_OE) || top_err(u)))
        return UART_IIR_RLSI;
    if ((u->ier & UART_IER_RDI) && u->rx_n && (!u->fifo_on || u->rx_n >= u->trigger))
        return UART_IIR_RDI;
    if ((u->ier & UART_IER_RDI) && u->fifo_on && u->rx_n && u->timeout_int)
        return UART_IIR_TIMEOUT;
    if ((u->ier & UART_IER_THRI) && u->thre_int)
        return UART_IIR_THRI;
    if ((u->ier & UART_IER_MSI) && u->msr_delta)
        return UART_IIR_MSI;
    return UART_IIR_NO_INT;
}

/* OUT2 gates the UART's interrupt onto the bus; loop mode takes it off.
 * Two UARTs on one line (COM1 and COM3 on IRQ 4) both drive it: the line
 * is up while either has a cause, so one UART's pending interrupt keeps
 * the other's from making the rising edge the 8259A takes. */
static void update_irq(void)
{
    int level[16] = { 0 };
    for (int i = 0; i < COMS; i++) {
        struct uart *u = &coms[i];
        u->irq_out = u->present && (u->mcr & (UART_MCR_OUT2 | UART_MCR_LOOP)) == UART_MCR_OUT2 &&
                     source(u) != UART_IIR_NO_INT;
        if (u->irq_out)
            level[u->irq & 15] = 1;
    }
    for (int k = 0; k < 16; k++) {
        if (level[k] == irq_level[k])   /* the 8259A sees only changes */
            continue;
        irq_level[k] = level[k];
        if (level[k]) sim_irq_raise(k); else sim_irq_lower(k);
    }
}

static uint8_t modem_inputs(const struct uart *u)
{
    if (u->mcr & UART_MCR_LOOP)
        return (uint8_t)(((u->mcr & UART_MCR_RTS) ? UART_MSR_CTS : 0) |
                         ((u->mcr & UART_MCR_DTR) ? UART_MSR_DSR : 0) |
                         ((u->mcr & UART_MCR_OUT1) ? UART_MSR_RI : 0) |
                         ((u->mcr & UART_MCR_OUT2) ? UART_MSR_DCD : 0));
    uint8_t in = line_modem(&u->line);
    if (u->glitch_bits && sim_now_us() < u->glitch_end)
        in &= (uint8_t)~u->glitch_bits;
    return in;
}

static void msr_update(struct uart *u)
{
    uint8_t now = modem_inputs(u), ch = (uint8_t)(now ^ u->msr_now);
    if (ch & UART_MSR_CTS) u->msr_delta |= UART_MSR_DCTS;
    if (ch & UART_MSR_DSR) u->msr_delta |= UART_MSR_DDSR;
    if ((ch & UART_MSR_RI) && !(now & UART_MSR_RI)) u->msr_delta |= UART_MSR_TERI;
    if (ch & UART_MSR_DCD) u->msr_delta |= UART_MSR_DDCD;
    u->msr_now = now;
}

static void log_outputs(struct uart *u)
{
    uint8_t dtr = u->mcr & UART_MCR_DTR ? 1 : 0, rts = u->mcr & UART_MCR_RTS ? 1 : 0;
    if (u->log_n && u->log[u->log_n - 1].dtr == dtr && u->log[u->log_n - 1].rts == rts)
        return;
    if (u->log_n < LOG_MAX) {
        struct sim_line_event *e = &u->log[u->log_n++];
        e->us = sim_now_us();
        e->dtr = dtr;
        e->rts = rts;
        e->sent = u->sent;
    }
    if (line_log) {
        fprintf(line_log, "%llu COM%d DTR %d RTS %d sent %u\n",
                (unsigned long long)sim_now_us(), (int)(u - coms) + 1, dtr, rts, u->sent);
        fflush(line_log);
    }
    line_outputs(&u->line, dtr, rts);
}

/* ---- the receiver ---- */

static void rx_store(struct uart *u, uint8_t c, uint8_t err, uint64_t t)
{
    if (u->rx_n == fifo_size(u)) {
        u->lsr_err |= UART_LSR_OE;
        u->overruns++;
        if (!u->fifo_on) {              /* an 8250 overwrites its holding register */
            u->rx[u->rx_head] = c;
            u->rx_err[u->rx_head] = err;
        }
    } else {
        u->rx[(u->rx_head + u->rx_n) % 16] = c;
        u->rx_err[(u->rx_head + u->rx_n) % 16] = err;
        u->rx_n++;
    }
    u->rx_activity = t;
    u->timeout_int = 0;
}

static uint8_t rx_take(struct uart *u)
{
    if (u->rx_n) {
        u->rbr = u->rx[u->rx_head];
        u->rx_head = (u->rx_head + 1) % 16;
        u->rx_n--;
    }
    u->rx_activity = now_ns();
    u->timeout_int = 0;
    return u->rbr;
}

/* The caller's modem sends only while RTS is up, unless the caller
 * ignores it (a telnet caller behind an emulator's serial port). */
static int rx_may_start(const struct uart *u)
{
    return !u->rx_busy && !(u->mcr & UART_MCR_LOOP) && ((u->mcr & UART_MCR_RTS) || u->ignore_rts) &&
           u->line.in_len;
}

/* ---- the transmitter ---- */

/* The transmitter-empty interrupt latched; with the switch, every nth is
 * taken away before the CPU can see it, as another program's read of IIR
 * (a TSR's timer hook, say) takes it. */
static void thre_raise(struct uart *u)
{
    u->thre_int = 1;
    if (u->thre_every && ++u->thre_raised % u->thre_every == 0) {
        u->thre_int = 0;
        u->thre_lost++;
    }
}

static void tsr_load(struct uart *u, uint64_t start)
{
    u->tsr = u->tx[u->tx_head];
    u->tx_head = (u->tx_head + 1) % 16;
    u->tx_n--;
    u->tsr_full = 1;
    u->tsr_done = start + char_ns(u);
    if (u->tx_n == 0)
        thre_raise(u);
}

static void tsr_done(struct uart *u)
{
    uint64_t t = u->tsr_done;
    u->tsr_full = 0;
    u->sent++;
    if (u->mcr & UART_MCR_LOOP)
        rx_store(u, u->tsr, 0, t);
    else
        line_put(&u->line, rate_matches(u) ? u->tsr : garble(u, u->tsr), t / 1000u);
    if (u->tx_n)
        tsr_load(u, t);
}

/* ---- registers ---- */

static uint8_t lsr_value(const struct uart *u)
{
    uint8_t v = (uint8_t)(u->lsr_err | top_err(u));
    if (u->fifo_on)
        for (int i = 0; i < u->rx_n; i++)
            if (u->rx_err[(u->rx_head + i) % 16])
                v |= UART_LSR_FIFOE;
    if (u->rx_n) v |= UART_LSR_DR;
    if (!u->tx_n) v |= UART_LSR_THRE;
    if (!u->tx_n && !u->tsr_full) v |= UART_LSR_TEMT;
    return v;
}

static uint8_t uart_read(uint16_t port)
{
    struct uart *u = by_port(port);
    uint8_t v = 0xFF;
    if (u)
        u->touched = 1;
    if (!u || !u->present)
        return 0xFF;
    switch (port & (UART_PORTS - 1)) {
    case UART_RBR: v = (u->lcr & UART_LCR_DLAB) ? u->dll : rx_take(u); break;
    case UART_IER: v = (u->lcr & UART_LCR_DLAB) ? u->dlm : u->ier; break;
    case UART_IIR:
        v = source(u);
        if (v == UART_IIR_THRI)
            u->thre_int = 0;
        if (u->fifo_on)
            v |= UART_IIR_FIFO;
        else if (u->fifo_bits)
            v |= UART_IIR_FIFO_NO_A;
        break;
    case UART_LCR: v = u->lcr; break;
    case UART_MCR: v = u->mcr; break;
    case UART_LSR:              /* reading LSR reports the errors once */
        v = lsr_value(u);
        u->lsr_err = 0;
        if (u->rx_n)
            u->rx_err[u->rx_head] = 0;
        break;
    case UART_MSR: msr_update(u); v = (uint8_t)(u->msr_now | u->msr_delta); u->msr_delta = 0; break;
    case UART_SCR: v = u->type == UART_8250 ? 0xFF : u->scr; break;
    }
    update_irq();
    return v;
}

static void thr_write(struct uart *u, uint8_t v)
{
    if (u->tx_n == fifo_size(u)) {
        if (u->fifo_on)
            return;             /* a full FIFO drops the byte */
        u->tx_n--;              /* the holding register is overwritten */
    }
    u->tx[(u->tx_head + u->tx_n) % 16] = v;
    u->tx_n++;
    u->thre_int = 0;
    if (!u->tsr_full)
        tsr_load(u, now_ns());
}

/* Reprogramming the line (speed, format) or dropping DTR while a byte is
 * still in the shift register cuts it off: the caller never gets it. */
static void tsr_cut(struct uart *u)
{
    if (!u->tsr_full)
        return;
    u->tsr_full = 0;
    u->tsr_lost++;
    if (u->tx_n)
        tsr_load(u, now_ns());
}

static void fcr_write(struct uart *u, uint8_t v)
{
    static const uint8_t levels[4] = { 1, 4, 8, 14 };
    if (u->type == UART_16550)
        u->fifo_bits = v & UART_FCR_ENABLE;   /* it says so, and goes on as a 16450 */
    if (u->type != UART_16550A)
        return;
    if ((v & UART_FCR_ENABLE) != u->fifo_on) {
        u->rx_n = u->tx_n = 0;
        u->fifo_on = v & UART_FCR_ENABLE;
    }
    if (!u->fifo_on)
        return;
    if (v & UART_FCR_CLEAR_RCVR) { u->rx_n = 0; u->timeout_int = 0; }
    if (v & UART_FCR_CLEAR_XMIT) { u->tx_n = 0; if (!u->tsr_full) u->thre_int = 1; }
    u->trigger = levels[(v & UART_FCR_TRIGGER) >> 6];
}

static void uart_write(uint16_t port, uint8_t v)
{
    struct uart *u = by_port(port);
    if (u)
        u->touched = 1;
    if (!u || !u->present)
        return;
    switch (port & (UART_PORTS - 1)) {
    case UART_THR:
        if (!(u->lcr & UART_LCR_DLAB)) {
            thr_write(u, v);
        } else {
            if (v != u->dll) tsr_cut(u);
            u->dll = v;
        }
        break;
    case UART_IER:
        if (u->lcr & UART_LCR_DLAB) {
            if (v != u->dlm) tsr_cut(u);
            u->dlm = v;
        } else {
            u->ier = v & UART_IER_MASK;
            if ((v & UART_IER_THRI) && !u->tx_n)
                thre_raise(u);          /* enabling it with THR empty raises it */
        }
        break;
    case UART_FCR: fcr_write(u, v); break;
    case UART_LCR:
        if ((v & ~UART_LCR_DLAB) != (u->lcr & ~UART_LCR_DLAB)) tsr_cut(u);
        u->lcr = v;
        break;
    case UART_MCR:
        if ((u->mcr & UART_MCR_DTR) && !(v & UART_MCR_DTR)) tsr_cut(u);
        u->mcr = v & UART_MCR_MASK;
        msr_update(u);
        log_outputs(u);
        break;
    case UART_SCR: u->scr = v; break;
    }
    update_irq();
}

/* ---- events ---- */

/* A line that has hung up is watched no more: its descriptor would wake
 * every idle at once, and nothing more can come from it. */
static void watch_check(struct uart *u)
{
    if (u->watched < 0 || u->line.up)
        return;
    sim_fd_unwatch(u->watched);
    u->watched = -1;
    clock_changed();
}

static uint64_t ns_to_us(uint64_t ns) { return (ns + 999u) / 1000u; }

static uint64_t uart_next(void)
{
    uint64_t t = UINT64_MAX, host = 0;
    for (int i = 0; i < COMS; i++) {
        struct uart *u = &coms[i];
        if (!u->present && !u->driver)
            continue;
        if (line_host_fd(&u->line) >= 0 || u->line.kind == LINE_TTY) {
            if (!host)
                host = clock_host_us();
            if (host - u->last_poll >= POLL_HOST_US) {
                u->last_poll = host;
                line_read(&u->line);    /* output goes at its flush, in one write */
                watch_check(u);
            }
        }
        if (u->line.out_len && u->line.out_since + FLUSH_US < t)
            t = u->line.out_since + FLUSH_US;
        if (u->driver)
            continue;
        if (modem_inputs(u) != u->msr_now || rx_may_start(u))
            return sim_now_us();
        if (u->glitch_bits && u->glitch_end < t)
            t = u->glitch_end;
        if (u->sched_left && u->sched_next < t)
            t = u->sched_next;
        if (u->tsr_full && ns_to_us(u->tsr_done) < t)
            t = ns_to_us(u->tsr_done);
        if (u->rx_busy && ns_to_us(u->rx_done) < t)
            t = ns_to_us(u->rx_done);
        if (u->fifo_on && u->rx_n && !u->timeout_int) {
            uint64_t to = ns_to_us(u->rx_activity + 4 * char_ns(u));
            if (to < t)
                t = to;
        }
    }
    return t;
}

static void uart_run(uint64_t now_us)
{
    uint64_t now = now_us * 1000u;
    for (int i = 0; i < COMS; i++) {
        struct uart *u = &coms[i];
        if (u->driver && u->line.out_len && u->line.out_since + FLUSH_US <= now_us)
            line_flush(&u->line, 0);
        if (!u->present) {
            watch_check(u);
            continue;
        }
        if (u->glitch_bits && u->glitch_end <= now_us)
            u->glitch_bits = 0;
        if (u->sched_left && u->sched_next <= now_us) {
            u->glitch_bits = u->sched_bits;
            u->glitch_end = u->sched_next + u->sched_down_us;
            u->sched_next += u->sched_every_us;
            u->sched_left--;
        }
        msr_update(u);
        while (u->tsr_full && u->tsr_done <= now)
            tsr_done(u);
        if (u->rx_busy && u->rx_done <= now) {
            u->rx_busy = 0;
            rx_store(u, u->rx_byte, u->rx_byte_err, u->rx_done);
        }
        if (rx_may_start(u)) {
            line_get(&u->line, &u->rx_byte);
            u->rx_byte_err = u->line.last_err;
            uint64_t start = u->rx_free > now ? u->rx_free : now;
            u->rx_busy = 1;
            u->rx_done = start + line_char_ns(u);
            u->rx_free = u->rx_done;
            if (!rate_matches(u)) {
                u->rx_byte = garble(u, u->rx_byte);
                u->rx_byte_err |= UART_LSR_FE;
            }
        }
        if (u->fifo_on && u->rx_n && !u->timeout_int &&
            ns_to_us(u->rx_activity + 4 * char_ns(u)) <= now_us)
            u->timeout_int = 1;
        if (u->line.out_len && (u->line.out_since + FLUSH_US <= now_us || u->line.out_len >= 1024)) {
            line_flush(&u->line, 0);
            if (u->line.out_len)
                u->line.out_since = now_us;
        }
        watch_check(u);
    }
    update_irq();
}

/* ---- set-up ---- */

static int line_wants_input(void)
{
    for (int i = 0; i < COMS; i++)
        if (coms[i].present && coms[i].line.in_len < LINE_BUF / 2)
            return 1;
    return 0;
}

static int type_from_env(int com)
{
    char name[16];
    snprintf(name, sizeof name, "PC_COM%d_UART", com);
    const char *s = getenv(name);
    if (s && strcmp(s, "8250") == 0) return UART_8250;
    if (s && strcmp(s, "16450") == 0) return UART_16450;
    if (s && strcmp(s, "16550") == 0) return UART_16550;
    return UART_16550A;
}

static const char *com_env(int com, const char *what)
{
    char name[24];
    snprintf(name, sizeof name, "PC_COM%d_%s", com, what);
    return getenv(name);
}

static uint16_t divisor_from_env(int com)
{
    char name[16];
    snprintf(name, sizeof name, "PC_COM%d_BPS", com);
    const char *s = getenv(name);
    long bps = s ? atol(s) : 0;
    if (bps <= 0 || bps > 115200)
        return 1;
    return (uint16_t)(115200 / bps);
}

/* A port wired to a caller that the program leaves alone (a drop file of
 * a local call, say) gives the caller nothing: the sysop is told once. */
static int unused_told;

static uint64_t unused_next(void)
{
    return unused_told ? UINT64_MAX : UNUSED_US;
}

static void unused_run(uint64_t now)
{
    unused_told = 1;
    for (int i = 0; i < COMS; i++) {
        struct uart *u = &coms[i];
        if (!u->present || u->touched || u->line.kind == LINE_TEST)
            continue;
        char note[120];
        snprintf(note, sizeof note, "COM%d is wired but unused by the program: "
                 "does the drop file say local?", i + 1);
        term_note(note);
    }
}

/* A test line's record of what the caller received stays with the
 * process that made it; the descriptors the state watches are watched. */
static struct { uint8_t *p; int len, cap, read; } kept_seen[COMS];

static void keep_seen(void)
{
    for (int i = 0; i < COMS; i++) {
        kept_seen[i].p = coms[i].line.seen;
        kept_seen[i].len = coms[i].line.seen_len;
        kept_seen[i].cap = coms[i].line.seen_cap;
        kept_seen[i].read = coms[i].line.seen_read;
    }
}

static void uarts_taken(void)
{
    for (int i = 0; i < COMS; i++) {
        coms[i].line.seen = kept_seen[i].p;
        coms[i].line.seen_len = kept_seen[i].len;
        coms[i].line.seen_cap = kept_seen[i].cap;
        coms[i].line.seen_read = kept_seen[i].read;
        if (coms[i].watched >= 0)
            sim_fd_watch(coms[i].watched, line_wants_input);
    }
}

void uart_reset(void)
{
    MACHINE_STATE(coms);
    MACHINE_STATE(irq_level);
    MACHINE_STATE(unused_told);
    machine_state_hooks(keep_seen, uarts_taken);
    memset(irq_level, 0, sizeof irq_level);
    for (int i = 0; i < COMS; i++) {
        uint8_t *seen = coms[i].line.seen;
        int cap = coms[i].line.seen_cap;
        if (!machine_fresh())
            memset(&coms[i], 0, sizeof coms[i]);
        coms[i].line.seen = seen;
        coms[i].line.seen_cap = cap;
        coms[i].line.rfd = coms[i].line.wfd = -1;
        coms[i].watched = -1;
        coms[i].base = bases[i];
        coms[i].irq = (i & 1) ? UART_COM2_IRQ : UART_COM1_IRQ;
        sim_port_map(bases[i], UART_PORTS, uart_read, uart_write);
    }
    sim_device_add(uart_next, uart_run);
    unused_told = 0;
    sim_device_add(unused_next, unused_run);
    const char *log = getenv("PC_LINE_LOG");
    if (log && !line_log)
        line_log = fopen(log, "a");
}

/* The line taken off the port: nothing on it is watched or served. */
static void unplug(struct uart *u)
{
    if (u->watched >= 0)
        sim_fd_unwatch(u->watched);
    u->watched = -1;
    line_close(&u->line);
    u->present = 0;
    u->driver = 0;
}

static int wire_switches(int com)
{
    const char *left = com_env(com, "LEFT"), *glitch = com_env(com, "GLITCH");
    if (left && sim_uart_left(com, left) != 0)
        return -1;
    return glitch ? sim_line_glitches(com, glitch) : 0;
}

int uart_wire(int com, const char *wiring)
{
    struct uart *u = by_com(com);
    if (!u)
        return -1;
    unplug(u);
    if (line_open(&u->line, wiring) != 0)
        return -1;
    if (u->line.kind == LINE_NONE)
        return 0;
    u->present = 1;
    u->type = type_from_env(com);
    uint16_t div = divisor_from_env(com);
    u->dll = (uint8_t)div;
    u->dlm = (uint8_t)(div >> 8);
    u->lcr = UART_LCR_WLEN8;    /* 8 data bits, no parity, 1 stop bit, as the BBS left it */
    u->mcr = UART_MCR_DTR | UART_MCR_RTS;
    u->trigger = 1;
    const char *rts = com_env(com, "RTS"), *hangup = com_env(com, "HANGUP"),
               *irq = com_env(com, "IRQ");
    u->ignore_rts = rts && strcmp(rts, "ignore") == 0;
    u->line.dsr_hangup = hangup && strcmp(hangup, "dsr") == 0;
    if (irq && atoi(irq) >= 2 && atoi(irq) <= 15)
        u->irq = atoi(irq);
    const char *lost = com_env(com, "THRE_LOST"), *bps = com_env(com, "LINE_BPS");
    u->thre_every = lost && atol(lost) > 0 ? (uint32_t)atol(lost) : 0;
    u->line_bps = bps && atol(bps) > 0 && atol(bps) <= 115200 ? (uint32_t)atol(bps) : 0;
    if (wire_switches(com) != 0) {
        unplug(u);
        return -1;
    }
    u->msr_now = modem_inputs(u);
    log_outputs(u);
    int fd = line_host_fd(&u->line);
    if (fd >= 0 && sim_fd_watch(fd, line_wants_input) == 0)
        u->watched = fd;
    update_irq();
    clock_changed();
    return 0;
}

void uart_shutdown(void)
{
    for (int i = 0; i < COMS; i++) {
        struct uart *u = &coms[i];
        if (!u->present && !u->driver)
            continue;
        uart_run(sim_now_us());
        while (u->present && u->tsr_full)     /* what the UART still holds reaches the caller */
            tsr_done(u);
        if (line_log)
            fprintf(line_log, "%llu COM%d CLOSE sent %u\n", (unsigned long long)sim_now_us(), i + 1,
                    u->sent);
        unplug(u);
    }
}

int uart_give_to_driver(int com)
{
    struct uart *u = by_com(com);
    if (!u || (!u->present && !u->driver))
        return -1;
    u->present = 0;
    u->driver = 1;
    update_irq();
    clock_changed();
    return 0;
}

void uart_driver_dtr(int com, int on)
{
    struct uart *u = by_com(com);
    if (!u)
        return;
    u->mcr = (uint8_t)((u->mcr & ~UART_MCR_DTR) | (on ? UART_MCR_DTR : 0));
    log_outputs(u);
}

uint64_t uart_char_ns(int com)
{
    struct uart *u = by_com(com);
    return u ? char_ns(u) : 0;
}

struct line *uart_line(int com)
{
    struct uart *u = by_com(com);
    return u ? &u->line : 0;
}

void uart_line_changed(int com)
{
    struct uart *u = by_com(com);
    if (u && u->present) {
        msr_update(u);
        update_irq();
    }
    clock_changed();            /* the line may have new events for the machine */
}

/* ---- test API ---- */

void sim_uart_type(int com, int type)
{
    struct uart *u = by_com(com);
    if (!u)
        return;
    u->type = type;
    if (type != UART_16550A)
        u->fifo_on = 0;
    if (type != UART_16550)
        u->fifo_bits = 0;
    clock_changed();
}

void sim_line_send(int com, const void *p, int n)
{
    struct uart *u = by_com(com);
    if (u && (u->present || u->driver))
        line_feed(&u->line, (const uint8_t *)p, n);
    clock_changed();
    sim_service();
}

void sim_line_error(int com, uint8_t c, uint8_t err)
{
    struct uart *u = by_com(com);
    if (u && u->present)
        line_feed_err(&u->line, c, err);
    clock_changed();
    sim_service();
}

void sim_line_ignore_rts(int com, int on)
{
    struct uart *u = by_com(com);
    if (u)
        u->ignore_rts = on;
    clock_changed();
}

void sim_line_glitch(int com, uint8_t msr_bits, uint32_t us)
{
    struct uart *u = by_com(com);
    if (!u)
        return;
    u->glitch_bits = msr_bits;
    u->glitch_end = sim_now_us() + us;
    uart_line_changed(com);
}

void sim_uart_irq(int com, int irq)
{
    struct uart *u = by_com(com);
    if (u && irq >= 2 && irq <= 15)
        u->irq = irq;
    update_irq();
}

uint32_t sim_uart_tsr_lost(int com) { struct uart *u = by_com(com); return u ? u->tsr_lost : 0; }

int sim_line_seen(int com, const uint8_t **p)
{
    struct uart *u = by_com(com);
    if (!u) return 0;
    *p = u->line.seen;
    return u->line.seen_len;
}

int sim_line_recv(int com, void *buf, int max)
{
    struct uart *u = by_com(com);
    if (!u) return 0;
    int n = u->line.seen_len - u->recv_pos;
    if (n > max) n = max;
    if (n > 0) memcpy(buf, u->line.seen + u->recv_pos, (size_t)n);
    if (n > 0) u->recv_pos += n;
    return n > 0 ? n : 0;
}

void sim_line_modem(int com, int dcd, int cts, int dsr, int ri)
{
    struct uart *u = by_com(com);
    if (!u) return;
    u->line.dcd = (uint8_t)dcd;
    u->line.cts = (uint8_t)cts;
    u->line.dsr = (uint8_t)dsr;
    u->line.ri = (uint8_t)ri;
    uart_line_changed(com);
}

int sim_line_dtr(int com)
{
    struct uart *u = by_com(com);
    return u && (u->mcr & UART_MCR_DTR) ? 1 : 0;
}

int sim_line_rts(int com)
{
    struct uart *u = by_com(com);
    return u && (u->mcr & UART_MCR_RTS) ? 1 : 0;
}

uint8_t sim_uart_peek(int com, int reg)
{
    struct uart *u = by_com(com);
    if (!u || !u->present) return 0xFF;
    switch (reg) {
    case UART_IER: return u->ier;
    case UART_IIR:
        return (uint8_t)(source(u) |
                         (u->fifo_on ? UART_IIR_FIFO : u->fifo_bits ? UART_IIR_FIFO_NO_A : 0));
    case UART_LCR: return u->lcr;
    case UART_MCR: return u->mcr;
    case UART_LSR: return lsr_value(u);
    case UART_MSR: return (uint8_t)(modem_inputs(u) | u->msr_delta);
    case UART_SCR: return u->scr;
    case UART_PORTS: return u->dll;             /* the divisor latch, past the registers */
    case UART_PORTS + 1: return u->dlm;
    default: return u->rx_n ? u->rx[u->rx_head] : u->rbr;
    }
}

uint32_t sim_uart_overruns(int com) { struct uart *u = by_com(com); return u ? u->overruns : 0; }

int sim_line_events(int com, struct sim_line_event *ev, int max)
{
    struct uart *u = by_com(com);
    if (!u) return 0;
    int n = u->log_n < max ? u->log_n : max;
    memcpy(ev, u->log, sizeof *ev * (size_t)n);
    return n;
}

/* "dlab,div=384,ier=0f,fcr=c1,mcr=0b,rx=5": the UART as the program
 * before left it, set through its own registers (so an interrupt that
 * state raises is pending), DLAB last. */
int sim_uart_left(int com, const char *state)
{
    struct uart *u = by_com(com);
    if (!u || !u->present || !state)
        return -1;
    int dlab = 0, rx = 0, div = -1, ier = -1, fcr = -1, mcr = -1;
    char buf[128];
    snprintf(buf, sizeof buf, "%s", state);
    for (char *save = 0, *t = strtok_r(buf, ",", &save); t; t = strtok_r(0, ",", &save)) {
        char *end = 0;
        if (strcmp(t, "dlab") == 0) { dlab = 1; continue; }
        const char *eq = strchr(t, '=');
        if (!eq) return -1;
        long v = strtol(eq + 1, &end, strncmp(t, "div=", 4) == 0 || strncmp(t, "rx=", 3) == 0 ? 10 : 16);
        if (end == eq + 1 || *end || v < 0) return -1;
        if (strncmp(t, "div=", 4) == 0 && v >= 1 && v <= 0xFFFF) div = (int)v;
        else if (strncmp(t, "ier=", 4) == 0 && v <= 0xFF) ier = (int)v;
        else if (strncmp(t, "fcr=", 4) == 0 && v <= 0xFF) fcr = (int)v;
        else if (strncmp(t, "mcr=", 4) == 0 && v <= 0xFF) mcr = (int)v;
        else if (strncmp(t, "rx=", 3) == 0 && v <= 16) rx = (int)v;
        else return -1;
    }
    int touched = u->touched;
    uint16_t b = u->base;
    if (div >= 0) {
        uart_write((uint16_t)(b + UART_LCR), (uint8_t)(u->lcr | UART_LCR_DLAB));
        uart_write((uint16_t)(b + UART_DLL), (uint8_t)div);
        uart_write((uint16_t)(b + UART_DLM), (uint8_t)(div >> 8));
        uart_write((uint16_t)(b + UART_LCR), (uint8_t)(u->lcr & ~UART_LCR_DLAB));
    }
    if (fcr >= 0) uart_write((uint16_t)(b + UART_FCR), (uint8_t)fcr);
    if (mcr >= 0) uart_write((uint16_t)(b + UART_MCR), (uint8_t)mcr);
    for (int i = 0; i < rx; i++)                /* what the caller typed before */
        rx_store(u, (uint8_t)("before the call "[i % 16]), 0, now_ns());
    if (ier >= 0) uart_write((uint16_t)(b + UART_IER), (uint8_t)ier);
    if (dlab) uart_write((uint16_t)(b + UART_LCR), (uint8_t)(u->lcr | UART_LCR_DLAB));
    u->touched = touched;
    update_irq();
    return 0;
}

/* "dsr:600:3000:9": DSR (or dcd, cts; joined by +) drops for 600 ms every
 * 3000 ms, 9 times (no count: for as long as the line lasts), from a
 * period after the wiring on. */
int sim_line_glitches(int com, const char *plan)
{
    struct uart *u = by_com(com);
    if (!u || !plan)
        return -1;
    char names[32];
    unsigned long down = 0, every = 0, count = 0xFFFFFFFFul;
    int n = sscanf(plan, "%31[a-z+]:%lu:%lu:%lu", names, &down, &every, &count);
    if (n < 3 || !down || every <= down)
        return -1;
    uint8_t bits = 0;
    for (char *save = 0, *t = strtok_r(names, "+", &save); t; t = strtok_r(0, "+", &save)) {
        if (strcmp(t, "dcd") == 0) bits |= UART_MSR_DCD;
        else if (strcmp(t, "dsr") == 0) bits |= UART_MSR_DSR;
        else if (strcmp(t, "cts") == 0) bits |= UART_MSR_CTS;
        else return -1;
    }
    u->sched_bits = bits;
    u->sched_down_us = (uint32_t)(down * 1000u);
    u->sched_every_us = (uint32_t)(every * 1000u);
    u->sched_left = (uint32_t)count;
    u->sched_next = sim_now_us() + u->sched_every_us;
    clock_changed();
    return 0;
}

void sim_uart_lose_thre(int com, uint32_t every)
{
    struct uart *u = by_com(com);
    if (u) {
        u->thre_every = every;
        u->thre_raised = 0;
    }
}

uint32_t sim_uart_thre_lost(int com) { struct uart *u = by_com(com); return u ? u->thre_lost : 0; }

void sim_line_rate(int com, uint32_t bps)
{
    struct uart *u = by_com(com);
    if (u)
        u->line_bps = bps <= UART_BASE_BPS ? bps : 0;
}
