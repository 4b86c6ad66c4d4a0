/* uart.h -- the sim machine's 8250/16450/16550A UARTs on COM1..COM4, and their test API. */
#ifndef PC_SIM_UART_H
#define PC_SIM_UART_H

#include <stdint.h>
#include "pc/sim/line.h"

/* UART_16550: a 16550 that is not an A; FCR bit 0 sets IIR bits 7:6 to
 * 10b, but there is no FIFO: it goes on with one holding register. */
enum uart_types { UART_8250, UART_16450, UART_16550A, UART_16550 };

/* ---- for the machine (serial_slots.cc) and the int 14h stand-ins ---- */

void uart_reset(void);                  /* power-on state, ports and events registered */
int uart_wire(int com, const char *wiring);       /* 0 when wired; "none" removes the UART */
void uart_shutdown(void);               /* what is still queued goes out; lines closed */
struct line *uart_line(int com);        /* the line of COM com (1..4) */
void uart_line_changed(int com);        /* modem inputs of the line may have moved */

/* The int 14h stand-ins take a line from its UART: the UART's ports go
 * quiet and the driver reads and writes the line itself. */
int uart_give_to_driver(int com);
void uart_driver_dtr(int com, int on);
uint64_t uart_char_ns(int com);         /* one character on the line at its divisor and format */
void int14_reset(void);
int int14_attach(const char *wiring);     /* PC_INT14; 0 when installed or empty */
void int14_handover(void);      /* a program is run: the FOSSIL's buffer goes to the line first */

enum sim_int14_kinds { SIM_INT14_NONE, SIM_INT14_FOSSIL, SIM_INT14_DIGI };
/* old_fossil: the driver answers its signature only to function 04h. */
int sim_int14_install(int kind, int com, int old_fossil);
int sim_int14_calls(uint16_t *ax, int max);     /* AX of the calls the driver answered or saw */
/* The FOSSIL's switches as PC_INT14 takes them after the port, without the
 * first comma ("tx=4000,rx=256,nopeek,noflush"); 0 when all were known. */
int sim_int14_options(const char *opts);
uint32_t sim_int14_nested(void);        /* calls that came while another was inside the driver */
uint32_t sim_int14_purged(void);        /* output bytes the de-initialisation threw away */
uint32_t sim_int14_rx_dropped(void);    /* the caller's bytes that found the receive buffer full */
int sim_int14_tx_waiting(void);         /* bytes in the FOSSIL's transmit buffer */

/* ---- test API: the caller's end of the line and the UART's registers ---- */

void sim_uart_type(int com, int type);          /* enum uart_types; 16550A at reset */
void sim_line_send(int com, const void *p, int n);      /* the caller sends */
int sim_line_recv(int com, void *buf, int max); /* what the caller received since the last call */
int sim_line_seen(int com, const uint8_t **p);  /* all the caller received */
void sim_line_modem(int com, int dcd, int cts, int dsr, int ri);   /* the caller's modem lines */
int sim_line_dtr(int com);
int sim_line_rts(int com);
uint8_t sim_uart_peek(int com, int reg);        /* 0-7 as read, without side effects; 8, 9 the divisor */
uint32_t sim_uart_overruns(int com);
/* What a real line does to the harsh: each off until a test asks. */
void sim_line_error(int com, uint8_t c, uint8_t err);  /* a byte with LSR PE/FE/BI (LINE_BREAK: a BREAK) */
void sim_line_ignore_rts(int com, int on);      /* the caller sends on while RTS is down */
void sim_line_glitch(int com, uint8_t msr_bits, uint32_t us);  /* MSR inputs (80h DCD ...) drop for us */
void sim_uart_irq(int com, int irq);            /* the UART's IRQ line (COM1/3: 4, COM2/4: 3) */
uint32_t sim_uart_tsr_lost(int com);            /* bytes cut off in the shift register */
/* The UART as the program before left it (PC_COMn_LEFT):
 * "dlab,div=N,ier=HH,fcr=HH,mcr=HH,rx=N"; 0 when taken. */
int sim_uart_left(int com, const char *state);
/* Modem inputs that drop on a schedule (PC_COMn_GLITCH): "dsr:600:3000:9"
 * drops DSR (dcd, cts; joined by +) for 600 ms every 3000 ms, 9 times. */
int sim_line_glitches(int com, const char *plan);
/* Every nth transmitter-empty interrupt taken away (PC_COMn_THRE_LOST=n),
 * as another program's read of IIR takes it; 0 none. */
void sim_uart_lose_thre(int com, uint32_t every);
uint32_t sim_uart_thre_lost(int com);
/* The caller's own rate (PC_COMn_LINE_BPS); a UART set more than 3% off it
 * reads framing errors and garbage, and sends garbage.  0: no rate of its own. */
void sim_line_rate(int com, uint32_t bps);

/* Changes of DTR and RTS in machine time, for the off-hook and flow control. */
struct sim_line_event { uint64_t us; uint8_t dtr, rts; uint32_t sent; };
int sim_line_events(int com, struct sim_line_event *ev, int max);

#endif
