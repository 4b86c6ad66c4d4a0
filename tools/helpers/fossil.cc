/* fossil.cc -- a small resident FOSSIL (or DigiBoard) driver on int 14h for COM1's UART.
 *
 *   FOSSIL       answers FOSSIL calls for port 0 (COM1)
 *   FOSSIL D     answers DigiBoard calls for port 1 (COM1) instead
 *   FOSSIL B     a bare FOSSIL, as some drivers are: function 0Ch (look
 *                ahead) and 08h (wait for the output) are not answered
 *                and leave AX as it came
 *   FOSSIL S     does not stay: prints what the resident driver counted,
 *                "calls=N nested=N" (nested: calls that came while another
 *                was inside the driver, from an interrupt handler)
 *
 * It serves the calls a door makes and nothing more.  Received bytes come in
 * by IRQ 4 into a ring; a byte to send goes straight to THR once the
 * transmitter has room.  The line settings (speed, data bits, parity) stay
 * as they were found.  Calls for other ports are passed on. */
#include <stdio.h>
#include <string.h>
#include "pc/pc.h"
#include "pc/bios_data.h"
#include "pc/int14_calls.h"
#include "pc/pic_regs.h"
#include "pc/uart_regs.h"
#include "tools/helpers/resident.h"

#define BASE UART_COM1_BASE
#define RBR  (BASE + UART_RBR)
#define THR  (BASE + UART_THR)
#define IER  (BASE + UART_IER)
#define IIR  (BASE + UART_IIR)
#define FCR  (BASE + UART_FCR)
#define MCR  (BASE + UART_MCR)
#define LSR  (BASE + UART_LSR)
#define MSR  (BASE + UART_MSR)

#define IRQ_VEC   (PIC_MASTER_VECTOR + UART_COM1_IRQ)
#define IRQ_MASK  (1 << UART_COM1_IRQ)          /* at the first 8259A */
#define FOSSIL_REVISION 5
#define RX_SIZE   512           /* a power of two */
#define WAIT_TICKS 37           /* about 2 s for the transmitter */

static uint8_t rx[RX_SIZE];
static volatile uint16_t rx_head, rx_tail;
static uint8_t digi;            /* answering as a DigiBoard driver */
static uint8_t bare;            /* no look-ahead, no flush wait */
static uint16_t depth, calls, nested;
static uint8_t armed;           /* IRQ 4 is ours */
static uint8_t old_mask;
static uint8_t tx_stuck;        /* the last send found no room within its wait */
static pc_vector old14, old_irq;
static char digi_id[] = "DIGI board stand-in";

static uint16_t ticks(void)
{
    return pc_peekb(BDA_SEG, BDA_TICKS) | pc_peekb(BDA_SEG, BDA_TICKS + 1) << 8;
}

static uint16_t rx_waiting(void)
{
    return (uint16_t)((rx_head - rx_tail) & (RX_SIZE - 1));
}

static void on_irq(struct regs *r)
{
    for (int rounds = 0; rounds < 16 && !(pc_inb(IIR) & UART_IIR_NO_INT); rounds++) {
        while (pc_inb(LSR) & UART_LSR_DR) {
            uint8_t c = pc_inb(RBR);
            if (((rx_head + 1) & (RX_SIZE - 1)) != rx_tail) {   /* full: dropped */
                rx[rx_head] = c;
                rx_head = (rx_head + 1) & (RX_SIZE - 1);
            }
        }
        pc_inb(MSR);            /* a modem or line status change: read away */
    }
    pc_outb(PIC_MASTER_CMD, PIC_OCW2_EOI);
}

static void arm(void)
{
    if (!armed) {
        old_irq = pc_get_vector(IRQ_VEC);
        pc_set_vector(IRQ_VEC, pc_make_vector(on_irq));
        old_mask = pc_inb(PIC_MASTER_DATA) & IRQ_MASK;
        armed = 1;
    }
    pc_cli();
    pc_inb(LSR);
    pc_inb(MSR);
    while (pc_inb(LSR) & UART_LSR_DR)
        pc_inb(RBR);
    rx_head = rx_tail = 0;
    /* FIFO on and emptied, an interrupt for each byte */
    pc_outb(FCR, UART_FCR_ENABLE | UART_FCR_CLEAR_RCVR | UART_FCR_CLEAR_XMIT |
                 UART_FCR_TRIGGER_1);
    pc_outb(MCR, UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2);
    pc_outb(IER, UART_IER_RDI);
    pc_outb(PIC_MASTER_DATA, pc_inb(PIC_MASTER_DATA) & ~IRQ_MASK);
    pc_sti();
}

/* The port goes quiet; DTR stays as it is, for the BBS. */
static void disarm(void)
{
    if (!armed)
        return;
    pc_cli();
    pc_outb(IER, 0);
    pc_outb(PIC_MASTER_DATA, (pc_inb(PIC_MASTER_DATA) & ~IRQ_MASK) | old_mask);
    pc_set_vector(IRQ_VEC, old_irq);
    armed = 0;
    pc_sti();
}

static void set_dtr(int on)
{
    uint8_t m = pc_inb(MCR);
    pc_outb(MCR, on ? m | UART_MCR_DTR : m & ~UART_MCR_DTR);
}

/* Waits with interrupts on until the LSR shows bit; 0 on a time-out. */
static int wait_lsr(uint8_t bit)
{
    uint16_t start = ticks();
    asm volatile("sti" ::: "memory");
    while (!(pc_inb(LSR) & bit))
        if ((uint16_t)(ticks() - start) > WAIT_TICKS)
            return 0;
    return 1;
}

/* AH of the status: bit 5 says a byte to send is taken (a send waits for
 * the transmitter itself, so only one that never came free says no).  The
 * FOSSIL's bits are where the LSR has its own. */
static uint8_t line_status(void)
{
    return (uint8_t)((pc_inb(LSR) & UART_LSR_TEMT) | (tx_stuck ? 0 : FOSSIL_ST_THRE) |
                     (rx_waiting() ? FOSSIL_ST_RDA : 0));
}

static uint8_t send(uint8_t c)
{
    tx_stuck = !wait_lsr(UART_LSR_THRE);
    if (tx_stuck)
        return (uint8_t)(line_status() | FOSSIL_ST_TIMEOUT);
    pc_outb(THR, c);
    return line_status();
}

static uint8_t take(void)
{
    uint8_t c;
    asm volatile("sti" ::: "memory");
    while (!rx_waiting())
        asm volatile("hlt" ::: "memory");
    c = rx[rx_tail];
    rx_tail = (rx_tail + 1) & (RX_SIZE - 1);
    return c;
}

/* Transmit and receive, both waiting, are the same call for both drivers. */
static int common_call(struct regs *r)
{
    if (r->ah == FOSSIL_SEND)           /* DIGI_SEND too */
        r->ah = send(r->al);
    else if (r->ah == FOSSIL_RECEIVE)   /* and DIGI_RECEIVE */
        r->ax = take();
    else
        return 0;
    return 1;
}

static void fossil_call(struct regs *r)
{
    switch (r->ah) {
    case FOSSIL_STATUS:
        r->ah = line_status();
        r->al = (uint8_t)(pc_inb(MSR) | FOSSIL_MS_ALWAYS);
        break;
    case FOSSIL_INIT:
    case FOSSIL_INIT_EXT:
        arm();
        r->ax = FOSSIL_SIGNATURE;
        r->bx = FOSSIL_REVISION << 8 | FOSSIL_TOP_FUNCTION;
        break;
    case FOSSIL_DEINIT:
    case FOSSIL_DEINIT_EXT:
        disarm();
        break;
    case FOSSIL_DTR:
        set_dtr(r->al & 1);
        break;
    case FOSSIL_FLUSH:
        if (!bare)
            wait_lsr(UART_LSR_TEMT);
        break;
    case FOSSIL_PEEK:
        if (!bare)
            r->ax = rx_waiting() ? rx[rx_tail] : 0xFFFF;
        break;
    }
}

static void digi_call(struct regs *r)
{
    uint16_t ds;
    switch (r->ah) {
    case DIGI_STATUS:
        r->ah = line_status();
        r->al = pc_inb(MSR);
        break;
    case DIGI_CARRIER:
    case DIGI_MODEM_STATUS:
        r->al = pc_inb(MSR);
        break;
    case DIGI_ID:
        if (r->al == DIGI_ID_AL) {      /* where the driver's name is */
            asm volatile("mov %%ds, %0" : "=r"(ds));
            r->es = ds;
            r->bx = (uint16_t)(uintptr_t)digi_id;
        }
        break;
    case DIGI_DROP_INPUT:
        pc_cli();
        rx_tail = rx_head;
        pc_sti();
        break;
    case DIGI_RX_COUNT:
        r->ax = rx_waiting();
        break;
    case DIGI_DTR_LOW:
        set_dtr(0);
        break;
    case DIGI_OUTPUT_MARK:      /* room for output: nothing is kept back */
        wait_lsr(UART_LSR_TEMT);
        r->ax = 0x0800;
        break;
    case DIGI_DTR_HIGH:
        set_dtr(1);
        break;
    case DIGI_START:
        arm();
        r->ax = 0;
        break;
    }
}

#define COUNT_CALL 0xF500      /* AX of the counters' query, with DX = COUNT_KEY */
#define COUNT_KEY  0x5346

static void on_int14(struct regs *r)
{
    if (r->ax == COUNT_CALL && r->dx == COUNT_KEY) {
        r->ax = FOSSIL_SIGNATURE;
        r->bx = calls;
        r->cx = nested;
        return;
    }
    if (r->dx != (digi ? 1 : 0)) {
        pc_chain(old14, r);
        return;
    }
    calls++;
    if (depth)
        nested++;
    depth++;
    if (!common_call(r))
        (digi ? digi_call : fossil_call)(r);
    depth--;
}

static int report(void)
{
    char line[48];
    struct regs r = {};
    r.ax = COUNT_CALL;
    r.dx = COUNT_KEY;
    pc_int14(&r);
    if (r.ax != FOSSIL_SIGNATURE)
        return 1;
    int n = snprintf(line, sizeof line, "calls=%u nested=%u\r\n", r.bx, r.cx);
    pc_dos_write(1, line, (uint16_t)n);
    return 0;
}

int pc_main(int argc, char **argv)
{
    char opt = argc > 1 ? (char)(argv[1][0] & ~0x20) : 0;
    if (opt == 'S')
        return report();
    digi = opt == 'D';
    bare = opt == 'B';
    old14 = pc_get_vector(0x14);
    pc_set_vector(0x14, pc_make_vector(on_int14));
    stay_resident();
    return 0;
}
