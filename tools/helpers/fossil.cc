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
#include "tools/helpers/resident.h"

#define BASE 0x3F8
#define RBR  (BASE + 0)
#define THR  (BASE + 0)
#define IER  (BASE + 1)
#define IIR  (BASE + 2)
#define MCR  (BASE + 4)
#define LSR  (BASE + 5)
#define MSR  (BASE + 6)

#define IER_RDA   0x01          /* received data available */
#define IIR_NONE  0x01          /* no interrupt pending */
#define MCR_DTR   0x01
#define MCR_RTS   0x02
#define MCR_OUT2  0x08          /* lets the UART's interrupt reach the 8259A */
#define LSR_DR    0x01
#define LSR_THRE  0x20
#define LSR_TEMT  0x40
#define ST_TIMEOUT 0x80         /* AH bit 7: the call timed out */

#define IRQ_VEC   0x0C
#define IRQ_MASK  0x10          /* IRQ 4 at the first 8259A */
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
    return pc_peekb(0x40, 0x6c) | pc_peekb(0x40, 0x6d) << 8;
}

static uint16_t rx_waiting(void)
{
    return (uint16_t)((rx_head - rx_tail) & (RX_SIZE - 1));
}

static void on_irq(struct regs *r)
{
    for (int rounds = 0; rounds < 16 && !(pc_inb(IIR) & IIR_NONE); rounds++) {
        while (pc_inb(LSR) & LSR_DR) {
            uint8_t c = pc_inb(RBR);
            if (((rx_head + 1) & (RX_SIZE - 1)) != rx_tail) {   /* full: dropped */
                rx[rx_head] = c;
                rx_head = (rx_head + 1) & (RX_SIZE - 1);
            }
        }
        pc_inb(MSR);            /* a modem or line status change: read away */
    }
    pc_outb(0x20, 0x20);
}

static void arm(void)
{
    if (!armed) {
        old_irq = pc_get_vector(IRQ_VEC);
        pc_set_vector(IRQ_VEC, pc_make_vector(on_irq));
        old_mask = pc_inb(0x21) & IRQ_MASK;
        armed = 1;
    }
    pc_cli();
    pc_inb(LSR);
    pc_inb(MSR);
    while (pc_inb(LSR) & LSR_DR)
        pc_inb(RBR);
    rx_head = rx_tail = 0;
    pc_outb(IIR, 0x07);         /* FIFO on and emptied, an interrupt for each byte */
    pc_outb(MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    pc_outb(IER, IER_RDA);
    pc_outb(0x21, pc_inb(0x21) & ~IRQ_MASK);
    pc_sti();
}

/* The port goes quiet; DTR stays as it is, for the BBS. */
static void disarm(void)
{
    if (!armed)
        return;
    pc_cli();
    pc_outb(IER, 0);
    pc_outb(0x21, (pc_inb(0x21) & ~IRQ_MASK) | old_mask);
    pc_set_vector(IRQ_VEC, old_irq);
    armed = 0;
    pc_sti();
}

static void set_dtr(int on)
{
    uint8_t m = pc_inb(MCR);
    pc_outb(MCR, on ? m | MCR_DTR : m & ~MCR_DTR);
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
 * the transmitter itself, so only one that never came free says no). */
static uint8_t line_status(void)
{
    return (uint8_t)((pc_inb(LSR) & LSR_TEMT) | (tx_stuck ? 0 : LSR_THRE) |
                     (rx_waiting() ? LSR_DR : 0));
}

static uint8_t send(uint8_t c)
{
    tx_stuck = !wait_lsr(LSR_THRE);
    if (tx_stuck)
        return (uint8_t)(line_status() | ST_TIMEOUT);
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
    if (r->ah == 0x01)
        r->ah = send(r->al);
    else if (r->ah == 0x02)
        r->ax = take();
    else
        return 0;
    return 1;
}

static void fossil_call(struct regs *r)
{
    switch (r->ah) {
    case 0x03:
        r->ah = line_status();
        r->al = (uint8_t)(pc_inb(MSR) | 0x08);  /* bit 3 is always set */
        break;
    case 0x04:
    case 0x1C:
        arm();
        r->ax = 0x1954;
        r->bx = 0x051B;         /* revision 5, functions up to 1Bh */
        break;
    case 0x05:
    case 0x1D:
        disarm();
        break;
    case 0x06:
        set_dtr(r->al & 1);
        break;
    case 0x08:
        if (!bare)
            wait_lsr(LSR_TEMT);
        break;
    case 0x0C:
        if (!bare)
            r->ax = rx_waiting() ? rx[rx_tail] : 0xFFFF;
        break;
    }
}

static void digi_call(struct regs *r)
{
    uint16_t ds;
    switch (r->ah) {
    case 0x03:
        r->ah = line_status();
        r->al = pc_inb(MSR);
        break;
    case 0x05:
    case 0x0C:
        r->al = pc_inb(MSR);
        break;
    case 0x06:
        if (r->al == 0xFF) {    /* where the driver's name is */
            asm volatile("mov %%ds, %0" : "=r"(ds));
            r->es = ds;
            r->bx = (uint16_t)(uintptr_t)digi_id;
        }
        break;
    case 0x09:                  /* input dropped */
        pc_cli();
        rx_tail = rx_head;
        pc_sti();
        break;
    case 0x0A:
        r->ax = rx_waiting();
        break;
    case 0x0B:
        set_dtr(0);
        break;
    case 0x12:                  /* room for output: nothing is kept back */
        wait_lsr(LSR_TEMT);
        r->ax = 0x0800;
        break;
    case 0x13:
        set_dtr(1);
        break;
    case 0x20:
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
        r->ax = 0x1954;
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
    if (r.ax != 0x1954)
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
