/* int14.cc -- stand-in FOSSIL and DigiBoard drivers on int 14h, wired to a COM port's line.
 *
 * The FOSSIL keeps its output in a transmit buffer of its own that goes to
 * the line at the line's rate (the divisor and format the BBS left in the
 * UART); its transmit, receive and flush calls wait as a driver's do, with
 * interrupts on.  What the caller sends reaches its receive buffer at the
 * line's rate, and what finds the buffer full is dropped.  A call that
 * comes while another is inside the driver (from an interrupt handler)
 * stalls the machine, as a real driver entered again does, and gives up.
 * Switches (PC_INT14=fossil:COM1,tx=4000,rx=256,nopeek,noflush or
 * sim_int14_options) make it answer as some drivers do: tx=N and rx=N
 * bytes of transmit and receive buffer (default 1024 each), nopeek leaves
 * function 0Ch unanswered (AX comes back as it went in), noflush makes 08h
 * return at once. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "pc/sim/machine.h"
#include "pc/sim/uart.h"
#include "pc/int14_calls.h"

#define TX_DEFAULT 1024
#define TX_MAX 16384
#define RX_DEFAULT 1024
#define RX_MAX 16384
#define STALL_US 2000000u       /* a call into the driver while it is busy hangs the machine */
#define WAIT_LIMIT_US 60000000u /* manual clock: a receive with nothing coming gives up */

static int kind;                /* enum sim_int14_kinds */
static int com;                 /* the COM port whose line the driver owns */
static int fossil_old;          /* answers the signature only to function 04h */
static char digi_id[] = "DIGI stand-in";
static uint32_t digi_far;

static struct {
    int size;                   /* transmit buffer, bytes */
    int no_peek, no_flush;      /* switches */
    uint8_t buf[TX_MAX];
    int head, len;
    uint64_t next_ns;           /* machine time the byte on the wire has left */
    uint32_t purged;
    int rx_size;                /* receive buffer, bytes */
    uint8_t rx[RX_MAX];
    int rx_head, rx_len;
    uint64_t rx_next_ns;        /* the caller's next byte is in; 0: none on the way */
    uint32_t rx_dropped;        /* bytes that found the receive buffer full */
} fos;

static int depth;               /* calls inside the driver now */
static uint32_t nested;         /* calls that came while another was inside */

static uint16_t calls[64];      /* AX of each call, for the tests */
static int call_n;

static struct line *ln(void) { return uart_line(com); }

static uint8_t line_status(void)
{
    return (uint8_t)((fos.rx_len ? FOSSIL_ST_RDA : 0) | (fos.len < fos.size ? FOSSIL_ST_THRE : 0) |
                     (fos.len == 0 ? FOSSIL_ST_TSRE : 0));
}

static uint8_t modem_status(void)
{
    return line_modem(ln());
}

static void send(uint8_t c)
{
    line_put(ln(), c, sim_now_us());
    line_flush(ln(), 0);
}

/* ---- the FOSSIL's transmit buffer, drained at the line's rate ---- */

static uint64_t tx_next(void)
{
    return kind == SIM_INT14_FOSSIL && fos.len ? (fos.next_ns + 999) / 1000 : UINT64_MAX;
}

static void tx_run(uint64_t now_us)
{
    uint64_t now = now_us * 1000u;
    while (kind == SIM_INT14_FOSSIL && fos.len && fos.next_ns <= now) {
        send(fos.buf[(fos.head - fos.len + TX_MAX) % TX_MAX]);
        fos.len--;
        if (fos.len)
            fos.next_ns += uart_char_ns(com);
    }
}

static void tx_put(uint8_t c)
{
    if (fos.len == 0)
        fos.next_ns = sim_now_us() * 1000u + uart_char_ns(com);
    fos.buf[fos.head] = c;
    fos.head = (fos.head + 1) % TX_MAX;
    fos.len++;
    clock_changed();
}

/* ---- the receive buffer, filled from the line at its rate ---- */

static int fossil_line(void) { return kind == SIM_INT14_FOSSIL && ln(); }

static uint64_t rx_next(void)
{
    if (!fossil_line() || !ln()->in_len)
        return UINT64_MAX;
    return fos.rx_next_ns ? (fos.rx_next_ns + 999) / 1000 : sim_now_us();
}

static void rx_run(uint64_t now_us)
{
    uint64_t now = now_us * 1000u;
    uint8_t c;
    if (!fossil_line())
        return;
    if (!fos.rx_next_ns && ln()->in_len)
        fos.rx_next_ns = now + uart_char_ns(com);
    while (fos.rx_next_ns && fos.rx_next_ns <= now && line_get(ln(), &c)) {
        if (fos.rx_len < fos.rx_size) {
            fos.rx[(fos.rx_head + fos.rx_len) % RX_MAX] = c;
            fos.rx_len++;
        } else {
            fos.rx_dropped++;
        }
        fos.rx_next_ns = ln()->in_len ? fos.rx_next_ns + uart_char_ns(com) : 0;
    }
}

static uint8_t rx_take(void)
{
    uint8_t c = fos.rx[fos.rx_head];
    fos.rx_head = (fos.rx_head + 1) % RX_MAX;
    fos.rx_len--;
    return c;
}

/* A driver waits with interrupts on: the timer and the UARTs go on, and a
 * handler of theirs may call int 14h again from inside this call. */
static int wait_for(int (*done)(void))
{
    uint64_t start = sim_now_us();
    cpu_if = 1;
    while (!done()) {
        if (clock_is_manual() && sim_now_us() - start >= WAIT_LIMIT_US)
            return 0;
        pc_idle();
    }
    return 1;
}

static int tx_room(void) { return fos.len < fos.size; }
static int tx_empty(void) { return fos.len == 0; }
static int rx_ready(void) { return fos.rx_len > 0; }

/* Function 1Bh: the driver's information block at ES:DI, CX bytes of it. */
static void fossil_info(struct regs *r)
{
    uint8_t b[19];
    uint16_t n = r->cx < sizeof b ? r->cx : (uint16_t)sizeof b;
    uint16_t in_free = (uint16_t)(fos.rx_size - fos.rx_len);
    uint16_t out_free = (uint16_t)(fos.size - fos.len);
    uint8_t *p = (uint8_t *)sim_far_ptr(r->es, r->di, n);
    memset(b, 0, sizeof b);
    b[0] = sizeof b;
    b[2] = 5;                   /* FOSSIL revision; no name (bytes 4-7) */
    b[8] = (uint8_t)fos.rx_size; b[9] = (uint8_t)(fos.rx_size >> 8);
    b[10] = (uint8_t)in_free; b[11] = (uint8_t)(in_free >> 8);
    b[12] = (uint8_t)fos.size; b[13] = (uint8_t)(fos.size >> 8);
    b[FOSSIL_INFO_OUT_FREE] = (uint8_t)out_free;
    b[FOSSIL_INFO_OUT_FREE + 1] = (uint8_t)(out_free >> 8);
    b[16] = 80;
    b[17] = 25;
    if (!p)
        return;
    memcpy(p, b, n);
    r->ax = n;
}

static void fossil_call(struct regs *r)
{
    switch (r->ah) {
    case FOSSIL_SEND:
        if (!tx_room())
            wait_for(tx_room);
        tx_put(r->al);
        r->ah = line_status();
        break;
    case FOSSIL_RECEIVE:
        if (wait_for(rx_ready)) { r->al = rx_take(); r->ah = 0; }
        else { r->al = 0; r->ah = FOSSIL_ST_TIMEOUT; }
        break;
    case FOSSIL_STATUS:
        r->ah = line_status();
        r->al = (uint8_t)(modem_status() | FOSSIL_MS_ALWAYS);
        break;
    case FOSSIL_INIT:
    case FOSSIL_INIT_EXT:
        if (r->ah == FOSSIL_INIT_EXT && fossil_old)
            break;
        uart_driver_dtr(com, 1);    /* initialising raises DTR */
        fos.len = 0;
        r->ax = FOSSIL_SIGNATURE;
        r->bx = FOSSIL_TOP_FUNCTION;
        break;
    case FOSSIL_DEINIT:
    case FOSSIL_DEINIT_EXT:
        fos.purged += (uint32_t)fos.len;    /* what was not sent yet is gone */
        fos.len = 0;
        break;
    case FOSSIL_DTR:
        uart_driver_dtr(com, r->al & 1);
        break;
    case FOSSIL_FLUSH:
        if (!fos.no_flush)
            wait_for(tx_empty);
        break;
    case FOSSIL_PEEK:
        if (!fos.no_peek)
            r->ax = fos.rx_len ? fos.rx[fos.rx_head] : 0xFFFF;
        break;
    case FOSSIL_INFO:
        fossil_info(r);
        break;
    default:
        break;
    }
}

static void digi_call(struct regs *r)
{
    uint8_t c;
    struct line *l = ln();
    switch (r->ah) {
    case DIGI_SEND:
        send(r->al);                /* time-out when nobody takes it */
        r->ah = (uint8_t)(l->up ? FOSSIL_ST_THRE | FOSSIL_ST_TSRE : FOSSIL_ST_TIMEOUT);
        break;
    case DIGI_RECEIVE:
        if (line_get(l, &c)) { r->al = c; r->ah = line_status(); }
        else { r->al = 0; r->ah = FOSSIL_ST_TIMEOUT; }
        break;
    case DIGI_STATUS:
        r->ah = line_status();
        r->al = modem_status();
        break;
    case DIGI_CARRIER:
    case DIGI_MODEM_STATUS:
        r->al = modem_status();
        break;
    case DIGI_ID:
        if (r->al == DIGI_ID_AL) {
            r->es = (uint16_t)(digi_far >> 16);
            r->bx = (uint16_t)digi_far;
        }
        break;
    case DIGI_RX_COUNT:
        r->ax = (uint16_t)l->in_len;
        break;
    case DIGI_DTR_LOW:
        uart_driver_dtr(com, 0);
        break;
    case DIGI_DTR_HIGH:
        uart_driver_dtr(com, 1);
        break;
    case DIGI_OUTPUT_MARK:
        line_flush(l, 0);
        r->ax = (uint16_t)(LINE_BUF - l->out_len);
        break;
    case DIGI_DROP_INPUT:
    case DIGI_START:
        r->ax = 0;
        break;
    default:
        break;
    }
}

/* Entered again from an interrupt handler while a call is inside: the
 * driver's own state is half changed, the second call gives up, and the
 * first, once it is back, hangs the machine with interrupts off for a
 * while, as a real driver entered again does. */
static uint32_t stall_due;      /* us the outer call still hangs */

static void stall(void)
{
    int keep = cpu_if;
    uint32_t us = stall_due;
    stall_due = 0;
    cpu_if = 0;
    if (clock_is_manual()) {
        sim_step_us(us);
    } else {
        uint64_t end = clock_host_us() + us;
        while (clock_host_us() < end)
            ;
    }
    cpu_if = keep;
}

/* Calls for another port are not answered, as with no driver at all. */
static void int14(struct regs *r)
{
    if (call_n < 64)
        calls[call_n++] = r->ax;
    if (depth) {
        nested++;
        stall_due = STALL_US;
        r->ah = FOSSIL_ST_TIMEOUT;
        return;
    }
    depth++;
    if (kind == SIM_INT14_FOSSIL && r->dx == com - 1)
        fossil_call(r);
    else if (kind == SIM_INT14_DIGI && r->dx == com)
        digi_call(r);
    depth--;
    if (stall_due)
        stall();
}

int sim_int14_install(int k, int com_number, int old_fossil)
{
    if (com_number < 1 || com_number > 4 || (k != SIM_INT14_FOSSIL && k != SIM_INT14_DIGI))
        return -1;
    if (uart_give_to_driver(com_number) != 0)
        return -1;
    kind = k;
    com = com_number;
    fossil_old = old_fossil;
    if (!digi_far)
        digi_far = sim_far_token(digi_id, sizeof digi_id);
    sim_vector_set(0x14, sim_machine_vector(int14));
    return 0;
}

int sim_int14_options(const char *opts)
{
    char word[32];
    while (opts && *opts) {
        size_t n = strcspn(opts, ",");
        if (n >= sizeof word)
            return -1;
        memcpy(word, opts, n);
        word[n] = 0;
        opts += n + (opts[n] == ',');
        if (strcmp(word, "nopeek") == 0) {
            fos.no_peek = 1;
        } else if (strcmp(word, "noflush") == 0) {
            fos.no_flush = 1;
        } else if ((strncmp(word, "tx=", 3) == 0 || strncmp(word, "rx=", 3) == 0) && word[3] &&
                   strspn(word + 3, "0123456789") == strlen(word + 3) &&
                   atol(word + 3) >= 1 && atol(word + 3) <= TX_MAX) {
            if (word[0] == 't') fos.size = atoi(word + 3);
            else fos.rx_size = atoi(word + 3);
        } else {
            return -1;
        }
    }
    return 0;
}

/* PC_INT14=fossil:COMn[,switch...] or digi:COMn */
int int14_attach(const char *wiring)
{
    int k, n;
    const char *rest;
    if (!wiring || !*wiring)
        return 0;
    if (strncmp(wiring, "fossil:COM", 10) == 0) { k = SIM_INT14_FOSSIL; rest = wiring + 10; }
    else if (strncmp(wiring, "digi:COM", 8) == 0) { k = SIM_INT14_DIGI; rest = wiring + 8; }
    else return -1;
    if (*rest < '1' || *rest > '4' || (rest[1] && rest[1] != ','))
        return -1;
    n = *rest - '0';
    if (rest[1] && (k != SIM_INT14_FOSSIL || sim_int14_options(rest + 2) != 0))
        return -1;
    return sim_int14_install(k, n, 0);
}

/* A program run from this one speaks on the line next: what the driver's
 * buffer still holds goes first, as a resident driver sends it on while
 * the program runs. */
void int14_handover(void)
{
    if (kind == SIM_INT14_FOSSIL)
        while (fos.len) {
            send(fos.buf[(fos.head - fos.len + TX_MAX) % TX_MAX]);
            fos.len--;
        }
}

uint32_t sim_int14_nested(void) { return nested; }
uint32_t sim_int14_purged(void) { return fos.purged; }
uint32_t sim_int14_rx_dropped(void) { return fos.rx_dropped; }
int sim_int14_tx_waiting(void) { return fos.len; }

int sim_int14_calls(uint16_t *ax, int max)
{
    int n = call_n < max ? call_n : max;
    memcpy(ax, calls, sizeof *ax * (size_t)n);
    return n;
}

/* A program that took the machine over answers int 14h as the driver
 * did, with its own copy of the identification text. */
static void driver_taken(void)
{
    if (!kind)
        return;
    sim_machine_vector(int14);
    if (!digi_far)
        digi_far = sim_far_token(digi_id, sizeof digi_id);
}

void int14_reset(void)
{
    MACHINE_STATE(kind);
    MACHINE_STATE(com);
    MACHINE_STATE(fossil_old);
    MACHINE_STATE(fos);
    MACHINE_STATE(nested);
    MACHINE_STATE(stall_due);
    MACHINE_STATE(calls);
    MACHINE_STATE(call_n);
    machine_state_hooks(0, driver_taken);
    call_n = 0;
    kind = 0;
    com = 0;
    fossil_old = 0;
    digi_far = 0;
    if (!machine_fresh())
        memset(&fos, 0, sizeof fos);
    depth = 0;
    nested = 0;
    stall_due = 0;
    fos.size = TX_DEFAULT;
    fos.rx_size = RX_DEFAULT;
    sim_device_add(tx_next, tx_run);
    sim_device_add(rx_next, rx_run);
}
