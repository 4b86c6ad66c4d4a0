/* drivers.h -- the FOSSIL and DigiBoard paths of the serial operations. */
#ifndef DOOR_COMM_DRIVERS_H
#define DOOR_COMM_DRIVERS_H

#include <stdint.h>

/* One int 14h call with AX = ax and DX = the driver port; returns the AX
 * the driver left. */
uint16_t drv_call(uint16_t ax);

void drv_putc(uint8_t c);
void drv_puts(const char *s);
uint16_t drv_rx_count(void);
uint8_t drv_getc(void);
uint8_t drv_modem_status(void);     /* the low byte of function 03h */
uint8_t drv_carrier(void);          /* a status byte whose bit 7 is carrier */
/* The same, as the timer hook asks for it; only while drv_busy is 0: a
 * driver waits with interrupts on, and one entered again from the timer
 * may lose its own state (some stall the machine for seconds). */
uint8_t drv_carrier_sample(void);
int16_t drv_busy(void);             /* the main line is inside a driver call */
void drv_dtr(int16_t on);
void drv_fossil_close(void);
void drv_digi_close(void);

#endif
