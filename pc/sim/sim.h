/* sim.h -- test and wiring API of the sim machine (host code only). */
#ifndef PC_SIM_SIM_H
#define PC_SIM_SIM_H

#include <stdint.h>
#include "pc/pc.h"

/* ---- the machine as a whole ---- */

/* A fresh machine: power-on state of every device, BIOS and DOS vectors in
 * the table, machine time from PC_CLOCK (or the host clock), the rate from
 * PC_CLOCK_RATE.  Host I/O (terminal, standard input) is attached only by
 * sim_attach_host, which the program entry calls and unit tests do not. */
void sim_reset(void);
void sim_attach_host(void);
void sim_shutdown(void);        /* screen dump (PC_SCREEN), terminal restored */
/* PC_CALL: a node started before its caller waits here, at no CPU, for
 * the caller's line from the board, before the machine exists. */
void sim_wait_call(void);

/* ---- clock ---- */

int sim_clock_set(const char *iso);     /* YYYY-MM-DDTHH:MM:SS; 0 when accepted */
void sim_clock_manual(int on);          /* 1: time moves only by sim_step_us and idle */
void sim_step_us(uint64_t us);          /* advance, raising and delivering what falls due */
uint64_t sim_now_us(void);              /* machine time since reset */

/* ---- keyboard ---- */

/* Keys reach the 15-key BIOS buffer from standard input (once attached)
 * or from these.  A key read (int 16h 00h) waits, idling the machine; with
 * a manual clock and nothing left that could type, it gives up after one
 * minute of machine time and returns 0. */
int sim_key_push(uint16_t code);        /* into the BIOS buffer; 0 stored, 1 full */
void sim_keys_text(const char *bytes);  /* bytes as standard input would bring them */
int sim_key_count(void);                /* keys in the BIOS buffer */
/* Ctrl-Break pressed: the keyboard's interrupt (IRQ 1, int 09h) empties the
 * buffer, stores the key 0000h, sets bit 7 of 0040:0071 and calls int 1Bh,
 * whose DOS handler flags the break for DOS's next check (int 23h). */
void sim_key_break(void);

/* ---- screen ---- */

uint8_t sim_screen_char(int row, int col);
uint8_t sim_screen_attr(int row, int col);
void sim_screen_row(int row, char out[81]);     /* the row's characters, NUL-ended */
void sim_cursor(int *row, int *col);
/* The console's ANSI driver loaded (1, the start) or not (0): a PC without
 * ANSI.SYS, whose DOS console output shows escape codes as text. */
void sim_console_ansi(int on);

/* ---- devices ---- */

uint8_t sim_pic_isr(int chip);          /* 0 master, 1 slave */
uint8_t sim_pic_imr(int chip);
int sim_cpu_if(void);                   /* 1 while interrupts are enabled */
/* A slow CPU: a hardware interrupt starts latency_us after its request at
 * the earliest (later while interrupts are off), and each handler holds
 * the CPU handler_us, the timer's timer_us, while requests wait.  All 0:
 * interrupts are taken at once (the default).  PC_CPU=386sx sets a 386SX's
 * under DOS. */
void sim_cpu_slow(uint32_t latency_us, uint32_t handler_us, uint32_t timer_us);
#define SIM_386SX_LATENCY_US 40
#define SIM_386SX_HANDLER_US 60
#define SIM_386SX_TIMER_US 250
int sim_speaker_on(void);               /* port 61h bits 0 and 1 both set */
uint16_t sim_speaker_divisor(void);     /* channel 2 divisor last loaded */
uint32_t sim_bios_ticks(void);          /* the BIOS tick count at 0040:006C */
uint8_t sim_pic_irr(int chip);
uint32_t sim_bell_count(void);          /* BELs the teletype has sounded */
/* The 8237's address (2n) and count (2n + 1) registers of channel n; the
 * DMA controller answers at 00h-0Fh and the keyboard controller at 60h
 * and 64h, as on a PC, where a wrong UART base lands. */
uint16_t sim_dma_register(int n);

/* ---- wiring for more devices (the UART, int 14h drivers) ---- */

/* Ports base .. base+count-1 answer through these; unmapped ports read FFh. */
typedef uint8_t (*sim_port_read)(uint16_t port);
typedef void (*sim_port_write)(uint16_t port, uint8_t v);
int sim_port_map(uint16_t base, uint16_t count, sim_port_read rd, sim_port_write wr);

/* The input lines of the 8259A pair, 0-15.  A rising line latches its
 * request; a line lowered before the CPU took it withdraws the request. */
void sim_irq_raise(int line);
void sim_irq_lower(int line);

/* A device with events in machine time: next() gives the machine time (us)
 * of its next event, or UINT64_MAX; run(now) does what has fallen due. */
typedef uint64_t (*sim_event_next)(void);
typedef void (*sim_event_run)(uint64_t now);
int sim_device_add(sim_event_next next, sim_event_run run);

/* A host descriptor that wakes an idle machine when readable; want() (may
 * be NULL) says whether its device can take input now. */
int sim_fd_watch(int fd, int (*want)(void));
void sim_fd_unwatch(int fd);

/* A machine handler (BIOS, DOS, a driver stand-in) as a vector value; it
 * does not count against the program's handlers. */
pc_vector sim_machine_vector(pc_handler h);
void sim_vector_set(uint8_t n, pc_vector v);    /* straight into the table */

/* Far pointers to host buffers, so a hook can read them with pc_peekb.
 * Tokens are reused round-robin: release them in the reverse order. */
uint32_t sim_far_token(void *p, uint16_t len);  /* segment << 16 | offset */
void sim_far_release(uint32_t far);
void *sim_far_ptr(uint16_t seg, uint16_t off, uint16_t len);   /* NULL outside */

/* The serial devices plug in through one file of three functions, which
 * the machine calls: sim_serial_reset() from sim_reset (power-on state,
 * ports and events registered), sim_serial_attach() from sim_attach_host
 * (the PC_COMn and PC_INT14 wiring), sim_serial_shutdown() from
 * sim_shutdown.  pc/sim/serial_slots.cc holds them: it resets the UARTs
 * and the int 14h drivers, wires the lines PC_COMn and PC_INT14 name, and
 * shuts the UARTs' lines at the end. */
void sim_serial_reset(void);
void sim_serial_attach(void);
void sim_serial_shutdown(void);

/* One key from terminal bytes: the bytes used (0: a longer sequence may
 * still come; with final set, a prefix is taken as it stands).  The host's
 * Ctrl-C (03h) is the PC's Ctrl-Break, SIM_KEY_BREAK, which is no key of
 * the buffer but what the keyboard's interrupt does about it (sim_key_break). */
#define SIM_KEY_BREAK 0xFFFFu
int sim_key_decode(const uint8_t *p, int n, int final, uint16_t *code);
/* The CP437 byte (128-255) of a character the terminal sends in UTF-8; 0 for none. */
uint8_t sim_cp437_byte(uint16_t u);

#endif
