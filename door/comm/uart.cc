/* uart.cc -- the interrupt-driven 8250/16450/16550A driver: rings, flow control, status. */
#include <string.h>

#include "door/door.h"
#include "door/comm/com.h"
#include "door/comm/drivers.h"
#include "pc/pic_regs.h"
#include "pc/uart_regs.h"

#define TX_MASK 2047
#define RX_MASK 127
#define RX_HIGH 96      /* RTS drops here: 32 bytes of room left for a late sender */
#define XOFF 0x13       /* the caller's Ctrl-S pauses output, Ctrl-Q resumes it */
#define XON 0x11

#define IER_RUNNING (UART_IER_RDI | UART_IER_RLSI | UART_IER_MSI)   /* output idle */
#define IER_SENDING (UART_IER_RDI | UART_IER_THRI | UART_IER_MSI)   /* output going */
#define MCR_RUNNING (UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2)
#define MCR_HELD (UART_MCR_DTR | UART_MCR_OUT2)                     /* the caller held back */

static uint8_t tx_queue[2048];
static uint8_t rx_queue[128];
static volatile uint16_t tx_head, tx_tail, rx_head, rx_tail;
static volatile uint8_t ier_shadow;

volatile uint8_t tx_held, tx_stopped, rx_held;
volatile uint16_t tx_overflows, tx_count, rx_count;
volatile int16_t tx_busy, cts_flow = 1, cts_blocked, tx_abort;
volatile int16_t dsr_state, dcd_state, dtr_state;
volatile uint16_t rx_lost, uart_irqs;
volatile int16_t tx_waiting;
uint16_t fifo_burst = 1, drain_steps = 100;

static int16_t modem_status(void);

static uint8_t in(uint16_t reg) { return pc_inb((uint16_t)(port_config.uart_base + reg)); }
static void out(uint16_t reg, uint8_t v) { pc_outb((uint16_t)(port_config.uart_base + reg), v); }
static int16_t local_or_closed(void)
{
    return (caller_info.local_mode & 1) || !(port_config.port_open & 1);
}

/* DTR and OUT2, and RTS unless the caller is held back: the receive ring
 * is full enough to have dropped RTS, and only com_getc raises it again. */
static uint8_t running_mcr(void) { return rx_held ? MCR_HELD : MCR_RUNNING; }

/* A FIFO counts only when IIR bits 7 and 6 are both set: a 16550 that is
 * no A sets bit 7 alone, and has one holding register. */
void com_fifo_setup(void)
{
    out(UART_FCR, UART_FCR_ENABLE | UART_FCR_TRIGGER_14);
    fifo_burst = (in(UART_IIR) & UART_IIR_FIFO) == UART_IIR_FIFO ? 15 : 1;
}

void com_uart_arm(void)
{
    out(UART_IER, 0x00);
    in(UART_RBR);
    in(UART_MSR);
    in(UART_LSR);
    com_fifo_setup();
    ier_shadow = IER_RUNNING;
    out(UART_IER, IER_RUNNING);
    out(UART_MCR, running_mcr());
}

void com_rts_on(void) { out(UART_MCR, MCR_RUNNING); }
void com_rts_off(void) { out(UART_MCR, MCR_HELD); }

/* Switching the transmitter-empty interrupt off and on makes the UART raise
 * it again when THR is empty. */
static void rearm(void)
{
    ier_shadow = IER_SENDING;
    out(UART_IER, 0x00);
    out(UART_IER, IER_SENDING);
}

void com_tx_kick(void)
{
    if (!(in(UART_IER) & UART_IER_THRI)) rearm();
}

/* The timer's look at the transmitter, each tick: bytes queued, the
 * transmitter-empty interrupt on, THR empty and not one interrupt from the
 * UART since the last tick, longer than a character takes, means the
 * interrupt was lost (another program read IIR, an 8250 dropped it), and
 * nothing else would ever restart the output: switching it off and on
 * raises it again.  Only the UART is touched, never a driver. */
static volatile int16_t bell_due;   /* the caller's bell waits for the driver to be free */

void com_tx_watch(void)
{
    static uint16_t irqs_seen;
    uint16_t irqs = uart_irqs;
    if (local_or_closed())
        return;
    if (driver_kind() != com_uart) {
        if (bell_due)
            com_bell();
        return;
    }
    if (irqs == irqs_seen && tx_count && !tx_held && !tx_stopped && ier_shadow == IER_SENDING &&
        (in(UART_LSR) & UART_LSR_THRE))
        rearm();
    irqs_seen = irqs;
}

/* The ring holds 2047 bytes wherever its head stands; a byte that finds it
 * full is refused (and counted), so the writer must look for room first. */
int16_t com_tx_put(uint8_t c)
{
    if (tx_count >= TX_MASK) {
        tx_overflows++;
        if (!tx_held && cts_blocked != 1) rearm();
        return 1;
    }
    tx_queue[tx_head] = c;
    tx_head = (tx_head + 1) & TX_MASK;
    pc_cli();
    tx_count++;
    pc_sti();
    if (dtr_state || !(in(UART_IER) & UART_IER_THRI)) rearm();
    return 0;
}

void com_tx_service(void)
{
    uint16_t left, budget, tail;

    if (!tx_held && !tx_stopped && tx_count) {
        left = tx_count;
        tail = tx_tail;
        budget = fifo_burst;
        /* One look at clear-to-send for the burst: the FIFO takes its
         * bytes at once, and sends them whatever the line does meanwhile. */
        if (!(modem_status() & 1)) {
            while (left) {
                out(UART_THR, tx_queue[tail]);
                tail = (tail + 1) & TX_MASK;
                left--;
                if (--budget == 0) break;
            }
        }
        tx_busy = 1;
        tx_tail = tail;
        tx_count = left;
        if (budget == 0) return;
    }
    ier_shadow = IER_RUNNING;
    out(UART_IER, IER_RUNNING);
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
    return driver_kind() == com_uart ? tx_count : 0;
}

void com_tx_reset(void)
{
    tx_count = 0;
    tx_head = 0;
    tx_tail = 0;
    tx_busy = 0;
}

/* As much of s as the ring has room for, in one go: the count grows once
 * and the transmitter is re-armed once, as com_tx_put does for a byte. */
static uint16_t queue(const char *s, uint16_t n)
{
    uint16_t room = com_tx_free(), i;
    if (room > n) room = n;
    for (i = 0; i < room; i++)
        tx_queue[(tx_head + i) & TX_MASK] = (uint8_t)s[i];
    tx_head = (tx_head + room) & TX_MASK;
    pc_cli();
    tx_count = (uint16_t)(tx_count + room);
    pc_sti();
    if (dtr_state || !(in(UART_IER) & UART_IER_THRI)) rearm();
    return room;
}

/* A full ring waits for room (com_wait_room); only the bytes the wait
 * gives up on are lost, and they are counted as refused. */
void com_write(const char *s, uint16_t n)
{
    if (local_or_closed()) return;
    if (driver_kind() != com_uart) {
        while (n--) drv_putc((uint8_t)*s++);
        return;
    }
    if (tx_waiting && tx_count < 1024) com_queue_full(0);
    while (n) {
        if (com_tx_free() == 0 && !com_wait_room()) {
            tx_overflows = (uint16_t)(tx_overflows + n);
            return;
        }
        uint16_t k = queue(s, n);
        s += k;
        n = (uint16_t)(n - k);
    }
}

void com_putc(uint8_t c)
{
    com_write((const char *)&c, 1);
}

void com_puts(const char *s)
{
    if (!local_or_closed() && driver_kind() != com_uart) { drv_puts(s); return; }
    com_write(s, (uint16_t)strlen(s));
}

/* The caller's bell, from the timer or the main line: straight into an
 * empty THR, past the ring; through a driver only while the main line is
 * not inside one (a driver entered again may stall the machine), else on
 * the first tick after it, as the carrier watch does. */
void com_bell(void)
{
    if (local_or_closed())
        return;
    if (driver_kind() != com_uart) {
        bell_due = drv_busy();
        if (!bell_due)
            com_raw_putc(7);
        return;
    }
    if (!tx_busy && com_wait_thr())
        com_raw_putc(7);
}

void com_raw_putc(uint8_t c)
{
    if (driver_kind() != com_uart) { drv_call((uint16_t)(0x0100 | c)); return; }
    pc_cli();
    out(UART_THR, c);
    pc_sti();
}

uint16_t com_rx_count(void)
{
    uint16_t n;
    if (driver_kind() != com_uart) return drv_rx_count();
    pc_cli();
    n = rx_count;
    pc_sti();
    return n;
}

uint8_t com_getc(void)
{
    uint8_t c;
    if (driver_kind() != com_uart) return drv_getc();
    if (com_rx_count() == 0) return 0;
    c = rx_queue[rx_tail];
    rx_tail = (rx_tail + 1) & RX_MASK;
    pc_cli();
    rx_count--;
    if (rx_held && rx_count <= 64) {
        rx_held = 0;
        com_rts_on();
    }
    pc_sti();
    return c;
}

/* Up to max bytes of the receive ring in one go, as com_getc takes them
 * one by one: RTS goes up again once 64 or fewer are left. */
uint16_t com_read(uint8_t *buf, uint16_t max)
{
    uint16_t n, i;
    if (driver_kind() != com_uart) {
        for (n = 0; n < max && drv_rx_count(); n++)
            buf[n] = drv_getc();
        return n;
    }
    n = com_rx_count();
    if (n > max) n = max;
    for (i = 0; i < n; i++)
        buf[i] = rx_queue[(rx_tail + i) & RX_MASK];
    rx_tail = (rx_tail + n) & RX_MASK;
    pc_cli();
    rx_count = (uint16_t)(rx_count - n);
    if (rx_held && rx_count <= 64) {
        rx_held = 0;
        com_rts_on();
    }
    pc_sti();
    return n;
}

/* The status of the line now; the caller keeps interrupts off (or is the
 * interrupt side), so that RTS is never raised behind the handler's back. */
static int16_t modem_status(void)
{
    uint8_t st;
    if (driver_kind() == com_uart) {
        out(UART_MCR, running_mcr());
        dtr_state = 1;
        st = in(UART_MSR);
    } else {
        st = drv_modem_status();
    }
    dsr_state = (st / UART_MSR_DSR) & 1;
    if (st & UART_MSR_CTS) {
        cts_blocked = 0;
        if (st & UART_MSR_DCD) { dcd_state = 1; return 0; }
        dcd_state = 0;
        return cts_flow == 1 ? 3 : 0;
    }
    cts_blocked = 1;
    dcd_state = (st / UART_MSR_DCD) & 1;
    return (st & UART_MSR_DCD) ? 1 : 3;
}

int16_t com_modem_status(void)
{
    int16_t r;
    if (driver_kind() != com_uart) return modem_status();
    pc_cli();
    r = modem_status();
    pc_sti();
    return r;
}

static void receive(uint8_t c)
{
    if (c == XOFF) { tx_held = 1; return; }
    if (c == XON) { tx_held = 0; return; }
    if (rx_count >= 128) {                  /* ring full: the byte is lost */
        rx_lost++;
        return;
    }
    rx_queue[rx_head] = c;
    rx_head = (rx_head + 1) & RX_MASK;
    rx_count++;
    if (rx_count > RX_HIGH && !rx_held) {
        rx_held = 1;
        com_rts_off();
    }
}

/* Every byte the UART holds.  LSR tells of the byte at the top: one
 * with a parity or framing error or a BREAK (the NUL a caller's Break key
 * sends) is dropped, and counted with the overruns.  Without carrier the
 * bytes come from the modem itself ("NO CARRIER" as the line drops),
 * never from the caller. */
static void receive_all(void)
{
    uint8_t carrier = in(UART_MSR) & UART_MSR_DCD, st, c;
    for (;;) {
        st = in(UART_LSR);
        if (st & UART_LSR_OE) rx_lost++;
        if (!(st & UART_LSR_DR)) break;
        c = in(UART_RBR);
        if (st & UART_LSR_BYTE_ERRS) rx_lost++;  /* parity, framing, break: no key */
        else if (carrier) receive(c);
    }
}

/* Another program's handler for this IRQ line (a second UART on it, as
 * COM1 and COM3 share IRQ 4), as against the BIOS's own, which only
 * acknowledges (and may mask the line). */
static int16_t shared_line(void)
{
    pc_vector v = port_config.saved_irq;
    return v != 0 && (v >> 16) < 0xF000u;
}

/* DOS's stack switcher (STACKS=) sits on the IRQ vectors in front of the
 * BIOS, whose handler for an interrupt it does not expect masks the line:
 * the call's line stays open whatever the handler handed on to did. */
static void unmask_again(void)
{
    uint16_t port =
        port_config.irq_vector >= PIC_MASTER_VECTOR_END ? PIC_SLAVE_DATA : PIC_MASTER_DATA;
    uint8_t m = pc_inb(port);
    if (m & port_config.pic_mask_bit)
        pc_outb(port, (uint8_t)(m & ~port_config.pic_mask_bit));
}

/* The UART's IRQ: serves every cause the IIR shows, then hands the
 * interrupt on to the line's other handler, which acknowledges it, or
 * else acknowledges the 8259A itself (and the cascade line for a line on
 * the second controller): the end of interrupt is signalled once. */
void com_uart_irq(struct regs *r)
{
    uint16_t rounds;
    uint8_t iir, st;

    uart_irqs++;
    for (rounds = 0; rounds < 32; rounds++) {
        iir = in(UART_IIR);
        if (iir & UART_IIR_NO_INT) break;
        switch (iir & UART_IIR_ID) {
        case UART_IIR_RLSI:
        case UART_IIR_RDI:
        case UART_IIR_TIMEOUT: receive_all(); break;
        case UART_IIR_THRI: com_tx_service(); break;
        default: in(UART_MSR); break;
        }
    }
    if (shared_line()) {
        pc_chain(port_config.saved_irq, r);
        unmask_again();
    } else if (port_config.irq_vector >= PIC_MASTER_VECTOR_END) {
        pc_outb(PIC_SLAVE_CMD, port_config.eoi_command);
        pc_outb(PIC_MASTER_CMD, PIC_OCW2_SPECIFIC_EOI | PIC_CASCADE_LINE);
    } else {
        pc_outb(PIC_MASTER_CMD, port_config.eoi_command);
    }
    /* Output waiting and the line able to take it (com_modem_status bit 0
     * clear): without carrier the service sends nothing, and re-arming
     * would only raise the same interrupt again at once. */
    st = in(UART_MSR);
    if (tx_count && !tx_held && !tx_busy && (st & UART_MSR_CTS) &&
        ((st & UART_MSR_DCD) || cts_flow != 1))
        ier_shadow = IER_SENDING;
    /* A cause that came after the last look at IIR keeps the UART's line
     * up, and the 8259A takes only a rising edge: dropping and raising the
     * line makes such a cause interrupt once more instead of stalling. */
    out(UART_IER, 0x00);
    out(UART_IER, ier_shadow);
}
