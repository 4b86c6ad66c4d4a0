/* drivers.h -- the FOSSIL and DigiBoard paths of the serial operations. */
#ifndef DOOR_COMM_DRIVERS_H
#define DOOR_COMM_DRIVERS_H

#include <stdint.h>
#include "door/priv.h"

/* One int 14h call with AX = ax and DX = the driver port; returns the AX
 * the driver left. */
DOOR_PRIV uint16_t drv_call(uint16_t ax);

DOOR_PRIV void drv_putc(uint8_t c);
DOOR_PRIV void drv_puts(const char *s);
DOOR_PRIV uint16_t drv_rx_count(void);
DOOR_PRIV uint8_t drv_getc(void);
DOOR_PRIV uint8_t drv_modem_status(void);     /* the low byte of function 03h */
DOOR_PRIV uint8_t drv_carrier(void);          /* a status byte whose bit 7 is carrier */
/* The same, as the timer hook asks for it; only while drv_busy is 0: a
 * driver waits with interrupts on, and one entered again from the timer
 * may lose its own state (some stall the machine for seconds). */
DOOR_PRIV uint8_t drv_carrier_sample(void);
DOOR_PRIV int16_t drv_busy(void);             /* the main line is inside a driver call */
DOOR_PRIV void drv_dtr(int16_t on);
DOOR_PRIV void drv_fossil_close(void);
DOOR_PRIV void drv_digi_close(void);

#endif
