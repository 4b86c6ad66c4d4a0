/* uart.cc -- the interrupt-driven 8250/16450/16550A driver: rings, flow control, status. */
#include "door/door.h"
#include "door/comm/com.h"
#include "door/comm/drivers.h"

#define TX_MASK 2047
#define RX_MASK 127
#define RX_HIGH 112     /* RTS drops here: 16 bytes of room left for a late sender */
#define XOFF 0x13       /* the caller's Ctrl-S pauses output, Ctrl-Q resumes it */
#define XON 0x11

#define THR 0
#define IER 1
#define IIR 2
#define FCR 2
#define MCR 4
#define LSR 5
#define MSR 6

static uint8_t tx_queue[2048];
static uint8_t rx_queue[128];
static volatile uint16_t tx_head, tx_tail, rx_head, rx_tail;
static volatile uint8_t ier_shadow;

volatile uint8_t tx_held, tx_stopped, rx_held;
volatile uint16_t tx_overflows, tx_count, rx_count;
volatile int16_t tx_busy, cts_flow = 1, cts_blocked, tx_abort;
volatile int16_t dsr_state, dcd_state, dtr_state;
uint16_t fifo_burst = 1, drain_steps = 100;

static uint8_t in(uint16_t reg) { return pc_inb((uint16_t)(port_config.uart_base + reg)); }
static void out(uint16_t reg, uint8_t v) { pc_outb((uint16_t)(port_config.uart_base + reg), v); }
static int16_t local_or_closed(void)
{
    return (caller_info.local_mode & 1) || !(port_config.port_open & 1);
}

void com_fifo_setup(void)
{
    out(FCR, 0xC1);
    fifo_burst = (in(IIR) & 0x80) ? 15 : 1;
}

void com_uart_arm(void)
{
    out(IER, 0x00);
    in(THR);
    in(MSR);
    in(LSR);
    com_fifo_setup();
    ier_shadow = 0x0D;
    out(IER, 0x0D);
    out(MCR, 0x0B);
}

void com_rts_on(void) { out(MCR, 0x0B); }
void com_rts_off(void) { out(MCR, 0x09); }

/* Switching the transmitter-empty interrupt off and on makes the UART raise
 * it again when THR is empty. */
static void rearm(void)
{
    ier_shadow = 0x0B;
    out(IER, 0x00);
    out(IER, 0x0B);
}

void com_tx_kick(void)
{
    if (!(in(IER) & 0x02)) rearm();
}

/* A byte is refused at the ring's last slot unless the ring is empty, and
 * whenever the ring is full: a writer faster than the line would otherwise
 * run the head over bytes not yet sent. */
void com_tx_put(uint8_t c)
{
    if ((tx_head == TX_MASK && tx_tail < TX_MASK && tx_count != 0) || tx_count >= TX_MASK) {
        tx_overflows++;
        if (!tx_held && cts_blocked != 1) rearm();
        return;
    }
    tx_queue[tx_head] = c;
    tx_head = (tx_head + 1) & TX_MASK;
    pc_cli();
    tx_count++;
    pc_sti();
    if (dtr_state || !(in(IER) & 0x02)) rearm();
}

void com_tx_service(void)
{
    uint16_t left, budget, tail;

    if (!tx_held && !tx_stopped && tx_count) {
        left = tx_count;
        tail = tx_tail;
        budget = fifo_burst;
        while (left && !(com_modem_status() & 1)) {
            out(THR, tx_queue[tail]);
            tail = (tail + 1) & TX_MASK;
            left--;
            if (--budget == 0) break;
        }
        tx_busy = 1;
        tx_tail = tail;
        tx_count = left;
        if (budget == 0) return;
    }
    ier_shadow = 0x0D;
    out(IER, 0x0D);
    tx_busy = 0;
}

uint16_t com_tx_free(void)
{
    uint16_t n;
    if (!(port_config.port_open & 1)) return 0;
    pc_cli();
    n = tx_count;
    pc_sti();
    return (uint16_t)(2047 - n);
}

uint16_t com_tx_pending(void)
{
    return driver_kind() == uart ? tx_count : 0;
}

void com_tx_reset(void)
{
    tx_count = 0;
    tx_head = 0;
    tx_tail = 0;
    tx_busy = 0;
}

void com_putc(uint8_t c)
{
    if (local_or_closed()) return;
    if (driver_kind() != uart) { drv_putc(c); return; }
    if (com_tx_free() == 0) return;
    com_tx_put(c);
}

/* The wait of com_puts for a refused byte; 1 when the byte may be sent again. */
static int16_t tx_wait(void)
{
    uint16_t budget = com_tx_pending();
    if (!budget) budget = 200;
    for (;;) {
        if (call_ending & 1) return 0;
        if (!tx_held) break;
        pc_delay_ms(200);
        door_check_key(0);
        com_tx_kick();
        if (--budget == 0) {
            if (com_modem_status() == 3) {
                cts_blocked = 1;
                call_ending = 1;
                remote_off = 1;
                return 0;
            }
            break;
        }
    }
    tx_overflows = 0;
    call_ending = 0;
    cts_blocked = 0;
    remote_off = 0;
    for (;;) {
        if (tx_abort == 1) return 0;
        if (com_modem_status() == 3) {
            call_ending = 1;
            remote_off = 1;
            return 0;
        }
        com_tx_kick();
        pc_idle();              /* the machine runs on while this side waits */
        if (!tx_busy) {
            tx_overflows = 0;
            return 1;
        }
    }
}

void com_puts(const char *s)
{
    if (local_or_closed()) return;
    if (driver_kind() != uart) { drv_puts(s); return; }
    if (com_tx_free() == 0 && !tx_wait()) return;
    while (*s) {
        com_tx_put((uint8_t)*s);
        if (tx_overflows == 0) s++;
        else if (!tx_wait()) return;
    }
}

void com_raw_putc(uint8_t c)
{
    if (driver_kind() != uart) { drv_call((uint16_t)(0x0100 | c)); return; }
    pc_cli();
    out(THR, c);
    pc_sti();
}

void com_wait_thr(void)
{
    if (driver_kind() != uart) return;
    while (!(in(LSR) & 0x20) && !(tx_abort & 1)) pc_idle();
}

/* Waits through drain_steps x 55 ms steps while the transmitter is stopped
 * with bytes left; 0 when they went (or the call is ending), 1 after five such passes. */
static int16_t drain(void)
{
    uint16_t passes = 0, i;

again:
    if (cts_flow && (remote_off & 0xFF)) return 0;
sample:
    door_check_key(0);
    if (call_ending == 1) return 0;
    if (!tx_busy) goto stopped;
    if (com_tx_pending() == 0) goto empty;
    if (!(in(MSR) & 0x10)) goto stopped;
    passes = 0;
    pc_idle();
    if (cts_flow) goto again;
    goto sample;
stopped:
    door_check_key(0);
    passes++;
    for (i = 0; i < drain_steps; i++) {
        pc_delay_ms(55);
        door_check_key(0);
        if (call_ending == 1) return 0;
        if (com_tx_pending() == 0) goto empty;
    }
    if (passes == 5) return 1;
    goto sample;
empty:
    if (!(in(LSR) & 0x20)) goto stopped;
    return 0;
}

int16_t com_tx_drain(void)
{
    if (driver_kind() != uart) return 0;
    cts_blocked = drain();
    return cts_blocked;
}

uint16_t com_rx_count(void)
{
    uint16_t n;
    if (driver_kind() != uart) return drv_rx_count();
    pc_cli();
    n = rx_count;
    pc_sti();
    return n;
}

uint8_t com_getc(void)
{
    uint8_t c;
    if (driver_kind() != uart) return drv_getc();
    if (com_rx_count() == 0) return 0;
    c = rx_queue[rx_tail];
    rx_tail = (rx_tail + 1) & RX_MASK;
    pc_cli();
    rx_count--;
    pc_sti();
    if (rx_held && com_rx_count() <= 64) {
        rx_held = 0;
        pc_cli();
        com_rts_on();
        pc_sti();
    }
    return c;
}

int16_t com_modem_status(void)
{
    uint8_t st;
    if (driver_kind() == uart) {
        out(MCR, 0x0B);
        dtr_state = 1;
        st = in(MSR);
    } else {
        st = drv_modem_status();
    }
    dsr_state = (st >> 5) & 1;
    if (st & 0x10) {
        cts_blocked = 0;
        if (st & 0x80) { dcd_state = 1; return 0; }
        dcd_state = 0;
        return cts_flow == 1 ? 3 : 0;
    }
    cts_blocked = 1;
    dcd_state = (st >> 7) & 1;
    return (st & 0x80) ? 1 : 3;
}

static void receive(uint8_t c)
{
    if (c == XOFF) { tx_held = 1; return; }
    if (c == XON) { tx_held = 0; return; }
    if (rx_count >= 128) return;            /* ring full: the byte is lost */
    rx_queue[rx_head] = c;
    rx_head = (rx_head + 1) & RX_MASK;
    rx_count++;
    if (rx_count > RX_HIGH && !rx_held) {
        rx_held = 1;
        com_rts_off();
    }
}

/* The UART's IRQ: serves every cause the IIR shows, then acknowledges the
 * 8259A (and the cascade line for a line on the second controller). */
void com_uart_irq(struct regs *r)
{
    uint16_t rounds;
    uint8_t iir, st;

    for (rounds = 0; rounds < 32; rounds++) {
        iir = in(IIR);
        if (iir & 0x01) break;
        switch (iir & 0x0E) {
        case 0x06: in(LSR); break;
        case 0x04:
        case 0x0C:
            /* Without carrier the bytes come from the modem itself ("NO
             * CARRIER" as the line drops), never from the caller. */
            st = in(MSR);
            while (in(LSR) & 0x01) {
                uint8_t c = in(THR);
                if (st & 0x80) receive(c);
            }
            break;
        case 0x02: com_tx_service(); break;
        default: in(MSR); break;
        }
    }
    if (port_config.irq_vector >= 0x10) {
        pc_outb(0xA0, port_config.eoi_command);
        pc_outb(0x20, 0x62);
    } else {
        pc_outb(0x20, port_config.eoi_command);
    }
    /* Output waiting and the line able to take it (com_modem_status bit 0
     * clear): without carrier the service sends nothing, and re-arming
     * would only raise the same interrupt again at once. */
    st = in(MSR);
    if (tx_count && !tx_held && !tx_busy && (st & 0x10) && ((st & 0x80) || cts_flow != 1))
        rearm();
}
