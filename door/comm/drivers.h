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
uint8_t drv_carrier_sample(void);   /* the same, as the timer hook asks for it */
void drv_dtr(int16_t on);
void drv_fossil_close(void);
void drv_digi_close(void);

#endif
