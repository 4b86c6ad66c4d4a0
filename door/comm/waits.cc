/* waits.cc -- the serial layer's waits on the main line: for room in the ring,
 * for the drain, for the transmitter; each lets the sysop's keys through. */
#include "door/door.h"
#include "door/caller/caller.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/bios_data.h"
#include "pc/uart_regs.h"

#define CLOSE_SLACK 55          /* ticks (3 s) the close's drain waits for output that stands still */

uint16_t drain_limit;           /* ticks a drain may take in all; 0: no limit */

static uint8_t in(uint16_t reg) { return pc_inb((uint16_t)(port_config.uart_base + reg)); }

uint16_t com_ticks(void)
{
    uint16_t t;
    pc_cli();
    t = (uint16_t)(pc_peekb(BDA_SEG, BDA_TICKS) | pc_peekb(BDA_SEG, BDA_TICKS + 1) << 8);
    pc_sti();
    return t;
}

/* What every wait does between two looks at the line: the sysop's keys
 * (F8 ends the call) and the caller's time go on, and the status line is
 * kept fresh.  The caller's bytes stay in the receive ring. */
void com_wait_poll(void)
{
    door_check_time();
    if (refresh_due)
        door_status_refresh();
    door_status_watch();
    door_wait_key();
}

/* The port page tells the sysop while writes wait for room: from the
 * first wait until a write finds the ring less than half full. */
void com_queue_full(int16_t on)
{
    if (tx_waiting == on)
        return;
    tx_waiting = on;
    if (status_page == 3 && local_display && !status_busy)
        door_status_draw();
}

/* Output held by the caller's Ctrl-S while the caller is held back by RTS
 * (the receive ring is full and the module waits to write): the caller's
 * Ctrl-Q waits behind the held bytes and can never come.  After DEADLOCK
 * ticks of that, the output is let go as if it had. */
#define DEADLOCK 91             /* 5 s */

static int16_t wait_room(void);

int16_t com_wait_room(void)
{
    com_queue_full(1);
    return wait_room();
}

/* A carrier that is gone for a moment only pauses the output (the
 * transmitter sends nothing without it): the carrier watch alone decides
 * that the caller has gone, and then call_ending ends the wait. */
static int16_t wait_room(void)
{
    uint16_t both_since = 0;
    int16_t both = 0;
    while (com_tx_free() == 0) {
        if ((call_ending & 1) || tx_abort == 1)
            return 0;
        com_wait_poll();
        if (!(tx_held && rx_held)) {
            both = 0;
        } else if (!both) {
            both = 1;
            both_since = com_ticks();
        } else if ((uint16_t)(com_ticks() - both_since) >= DEADLOCK) {
            tx_held = 0;
            both = 0;
        }
        com_modem_status();                 /* RTS up again, the port page's lines */
        com_tx_kick();
        pc_idle();
    }
    return 1;
}

/* The divisor the BBS left; 0 reads as the slowest. */
static uint16_t divisor(void)
{
    uint16_t base = port_config.uart_base, div;
    uint8_t lcr;
    pc_cli();
    lcr = pc_inb((uint16_t)(base + UART_LCR));
    pc_outb((uint16_t)(base + UART_LCR), (uint8_t)(lcr | UART_LCR_DLAB));
    div = (uint16_t)(pc_inb((uint16_t)(base + UART_DLL)) |
                     pc_inb((uint16_t)(base + UART_DLM)) << 8);
    pc_outb((uint16_t)(base + UART_LCR), lcr);
    pc_sti();
    return div ? div : 0xFFFFu;
}

/* THR is empty: the last byte may still be in the shift register, and a
 * new speed or DTR falling would cut it off.  TEMT tells when it has
 * gone; a UART that never shows it is given one character time. */
static void wait_temt(void)
{
    uint16_t ms = (uint16_t)(((uint32_t)divisor() * 10000u) / UART_BASE_BPS + 1), i;
    for (i = 0; i <= ms && !(in(UART_LSR) & UART_LSR_TEMT); i++)
        pc_delay_ms(1);
}

/* With drain_limit set: whether the drain has had its time, drain_limit
 * ticks in all or CLOSE_SLACK ticks in which not a byte left the ring. */
static uint16_t drain_start, moved_at, last_pending;

static int16_t drain_over(void)
{
    uint16_t now, pending;
    if (!drain_limit)
        return 0;
    now = com_ticks();
    pending = com_tx_pending();
    if (pending != last_pending) {
        last_pending = pending;
        moved_at = now;
    }
    return (uint16_t)(now - drain_start) >= drain_limit || (uint16_t)(now - moved_at) >= CLOSE_SLACK;
}

/* Waits until everything queued has left the UART.  A transmitter that
 * stands still (stopped with bytes left, or clear-to-send down) gets five
 * passes of drain_steps x 55 ms; one that keeps sending is waited for, but
 * no longer than drain_over allows when drain_limit is set.  1 when it
 * gave up. */
static int16_t drain(void)
{
    uint16_t passes = 0, i;

    drain_start = moved_at = com_ticks();
    last_pending = com_tx_pending();
#define OVER() drain_over()
again:
    if (cts_flow && (remote_off & 0xFF)) return 0;
sample:
    com_wait_poll();
    if (call_ending == 1) return 0;
    if (OVER()) return 1;
    if (!tx_busy) goto stopped;
    if (com_tx_pending() == 0) goto empty;
    if (!(in(UART_MSR) & UART_MSR_CTS)) goto stopped;
    passes = 0;
    pc_idle();
    if (cts_flow) goto again;
    goto sample;
stopped:
    passes++;
    for (i = 0; i < drain_steps; i++) {
        pc_delay_ms(55);
        com_wait_poll();
        if (call_ending == 1) return 0;
        if (com_tx_pending() == 0) goto empty;
        if (OVER()) return 1;
    }
    if (passes == 5) return 1;
    goto sample;
empty:
    if (!(in(UART_LSR) & UART_LSR_THRE)) goto stopped;
    wait_temt();
    return 0;
#undef OVER
}

int16_t com_tx_drain(void)
{
    if (driver_kind() != com_uart) return 0;
    cts_blocked = drain();
    return cts_blocked;
}

/* The close's drain: output is waited for as long as it moves, however
 * slow the line (the closing text at 300 bit/s takes its half minute), and
 * a line that takes nothing for a few seconds (the caller holds Ctrl-S,
 * clear-to-send is down) is given up; then the rest is dropped with the
 * port. */
void com_close_drain(void)
{
    drain_steps = tx_count ? tx_count : 1;
    cts_flow = 1;
    timer_busy = 0;
    drain_limit = 0xFFFF;           /* an hour: only a standing line ends it */
    com_tx_drain();
    drain_limit = 0;
}

/* The warning beep's wait, at interrupt time: it never idles (that would
 * halt with the timer's line in service) and gives up after 65535 looks,
 * tens of milliseconds, or at once on the keyboard time-out.  1 when THR
 * is empty. */
int16_t com_wait_thr(void)
{
    uint16_t n;
    if (driver_kind() != com_uart) return 1;
    for (n = 0; n < 0xFFFF && !(tx_abort & 1); n++)
        if (in(UART_LSR) & UART_LSR_THRE) return 1;
    return (in(UART_LSR) & UART_LSR_THRE) != 0;
}
