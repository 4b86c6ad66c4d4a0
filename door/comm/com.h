/* com.h -- the serial layer: port selection, the UART, FOSSIL and DigiBoard
 * drivers, carrier and DTR. */
#ifndef DOOR_COMM_COM_H
#define DOOR_COMM_COM_H

#include <stdint.h>
#include "pc/pc.h"
#include "door/priv.h"

enum driver_kinds { com_uart, com_fossil, com_digiboard };

struct port_settings {
    int16_t fossil_flag;            /* driver_kind: com_fossil */
    int16_t digi_flag;              /* driver_kind: com_digiboard */
    uint16_t uart_base;
    uint8_t irq_vector;
    uint8_t pic_mask_bit;
    uint8_t eoi_command;
    int16_t port_override;
    uint8_t port_open;
    uint8_t hooks_installed;
    uint16_t fossil_open_function;
    int16_t digi_output_mark;
    uint8_t saved_uart_state[4];    /* LCR, MCR, mask 21h, mask A1h */
    uint8_t saved_ier, saved_fifo;  /* IER as found; IIR bits 7-6 before the FIFO was set up */
    pc_vector saved_irq, saved_08, saved_10, saved_21, saved_23, saved_1b;
    int16_t dsr_watch;              /* ",DSR" in the port argument: DSR falling is a lost link */
};

DOOR_PRIV extern struct port_settings port_config;
DOOR_PRIV int16_t driver_kind(void);          /* enum driver_kinds */

/* State the console, the end of the call and the status page read. */
DOOR_PRIV extern volatile uint8_t tx_held, tx_stopped, rx_held;
DOOR_PRIV extern volatile uint16_t tx_overflows, tx_count, rx_count;
DOOR_PRIV extern volatile int16_t tx_busy, cts_flow, cts_blocked, tx_abort;
DOOR_PRIV extern volatile int16_t dsr_state, dcd_state, dtr_state;
DOOR_PRIV extern volatile uint16_t rx_lost;   /* bytes lost coming in: overruns, line errors, a full ring */
DOOR_PRIV extern volatile uint16_t uart_irqs; /* the UART's interrupts taken */
DOOR_PRIV extern volatile int16_t tx_waiting; /* a write waits for room in the ring ("TQUEUE FULL") */
DOOR_PRIV extern uint16_t fifo_burst, drain_steps, drain_limit;

/* Start-up and shut-down. */
DOOR_PRIV int16_t com_parse_port(const char *arg);    /* 0, door_err_port_syntax or _no_driver */
DOOR_PRIV int16_t com_check_port(int16_t com_number); /* 0, or door_err_no_uart */
DOOR_PRIV int16_t com_open(int16_t com_number);   /* 0, or door_err_no_uart */
DOOR_PRIV void com_set_defaults(int16_t com_number);
DOOR_PRIV void com_close(void);

/* The main line's serial waits: the sysop's keys and the caller's time go
 * on while they wait, the caller's bytes stay queued. */
DOOR_PRIV void com_wait_poll(void);
DOOR_PRIV uint16_t com_ticks(void);           /* the BIOS tick count's low word */
DOOR_PRIV int16_t com_wait_room(void);        /* 1 when the ring has room; 0: give the byte up */
DOOR_PRIV void com_queue_full(int16_t on);    /* tx_waiting, and the port page when it shows */

/* Sending and receiving. */
DOOR_PRIV void com_putc(uint8_t c);
DOOR_PRIV void com_puts(const char *s);
DOOR_PRIV void com_write(const char *s, uint16_t n);   /* as com_putc of each, queued in bulk */
DOOR_PRIV uint16_t com_tx_free(void);
DOOR_PRIV uint16_t com_tx_pending(void);
DOOR_PRIV void com_tx_reset(void);
DOOR_PRIV int16_t com_tx_drain(void);
DOOR_PRIV void com_close_drain(void);         /* bounded: the line time of what is queued, and 3 s */
DOOR_PRIV void com_raw_putc(uint8_t c);
DOOR_PRIV void com_bell(void);                /* BEL to the caller, also from the timer */
DOOR_PRIV int16_t com_wait_thr(void);         /* interrupt time: spins, never idles; 1 when THR is empty */
DOOR_PRIV uint16_t com_rx_count(void);
DOOR_PRIV uint8_t com_getc(void);
DOOR_PRIV uint16_t com_read(uint8_t *buf, uint16_t max);
DOOR_PRIV int16_t com_modem_status(void);     /* 0, 1 or 3 */

/* The UART itself: its running state, the transmitter, the IRQ handler. */
DOOR_PRIV void com_uart_arm(void);            /* IER 0Dh, FIFO, MCR 0Bh; pending states read away */
DOOR_PRIV void com_fifo_setup(void);
DOOR_PRIV void com_rts_on(void);
DOOR_PRIV void com_rts_off(void);
DOOR_PRIV int16_t com_tx_put(uint8_t c);      /* 1 when the ring was full: refused and counted */
DOOR_PRIV void com_tx_kick(void);
DOOR_PRIV void com_tx_watch(void);            /* timer side: a lost THRE restarted, a bell that waited sent */
DOOR_PRIV void com_tx_service(void);          /* interrupt side, interrupts disabled */
DOOR_PRIV void com_uart_irq(struct regs *r);

/* Carrier and DTR (com_carrier is in door.h: a host reads it too). */
DOOR_PRIV void com_dtr_low(void);
DOOR_PRIV void com_dtr_high(void);
DOOR_PRIV void com_offhook(void);
DOOR_PRIV void com_send_modem(const char *s);
DOOR_PRIV extern uint16_t carrier_misses;
/* The timer hook's carrier sample; 1 when it ended the call on this tick. */
DOOR_PRIV int16_t com_carrier_watch(void);

/* Handlers the start-up installs (the console and sysop side owns them). */
DOOR_PRIV void door_timer_hook(struct regs *r);   /* int 08h */
DOOR_PRIV void door_video_hook(struct regs *r);   /* int 10h */
DOOR_PRIV void door_dos_hook(struct regs *r);     /* int 21h */
DOOR_PRIV void door_break_hook(struct regs *r);   /* int 23h and 1Bh */

#endif
