/* sim.h -- test and wiring API of the sim machine (host code only). */
#ifndef PC_SIM_SIM_H
#define PC_SIM_SIM_H

#include <stdint.h>

/* ---- the machine as a whole ---- */

/* A fresh machine: power-on state of every device, BIOS and DOS vectors in
 * the table, machine time from PC_CLOCK (or the host clock), the rate from
 * PC_CLOCK_RATE.  Host I/O (terminal, standard input) is attached only by
 * sim_attach_host, which the program entry calls and unit tests do not. */
void sim_reset(void);
void sim_attach_host(void);
void sim_shutdown(void);        /* screen dump (PC_SCREEN), terminal restored */

/* ---- clock ---- */

int sim_clock_set(const char *iso);     /* YYYY-MM-DDTHH:MM:SS; 0 when accepted */
void sim_clock_manual(int on);          /* 1: time moves only by sim_step_us and idle */
void sim_step_us(uint64_t us);          /* advance, raising and delivering what falls due */
uint64_t sim_now_us(void);              /* machine time since reset */

/* ---- keyboard ---- */

int sim_key_push(uint16_t code);        /* into the BIOS buffer; 0 stored, 1 full */
void sim_keys_text(const char *bytes);  /* bytes as standard input would bring them */
int sim_key_count(void);                /* keys in the BIOS buffer */

/* ---- screen ---- */

uint8_t sim_screen_char(int row, int col);
uint8_t sim_screen_attr(int row, int col);
void sim_screen_row(int row, char out[81]);     /* the row's characters, NUL-ended */
void sim_cursor(int *row, int *col);

/* ---- devices ---- */

uint8_t sim_pic_isr(int chip);          /* 0 master, 1 slave */
uint8_t sim_pic_imr(int chip);
int sim_cpu_if(void);                   /* 1 while interrupts are enabled */
int sim_speaker_on(void);               /* port 61h bits 0 and 1 both set */
uint16_t sim_speaker_divisor(void);     /* channel 2 divisor last loaded */
uint32_t sim_bios_ticks(void);          /* the BIOS tick count at 0040:006C */

#endif
