/* int14_calls.h -- int 14h's FOSSIL and DigiBoard calls: functions (AH) and result bits. */
#ifndef PC_INT14_CALLS_H
#define PC_INT14_CALLS_H

/* FOSSIL functions; DX is the port, COM n as n - 1 */
#define FOSSIL_SEND       0x01  /* AL the byte; waits for room */
#define FOSSIL_RECEIVE    0x02  /* waits for a byte */
#define FOSSIL_STATUS     0x03  /* AH the line status, AL the modem status */
#define FOSSIL_INIT       0x04  /* AX comes back as FOSSIL_SIGNATURE */
#define FOSSIL_DEINIT     0x05
#define FOSSIL_DTR        0x06  /* AL 1 raises it, 0 drops it */
#define FOSSIL_FLUSH      0x08  /* waits until the output is sent */
#define FOSSIL_PEEK       0x0C  /* the next byte, left waiting; FFFFh: none */
#define FOSSIL_INFO       0x1B  /* the information block to ES:DI, CX bytes */
#define FOSSIL_INIT_EXT   0x1C  /* the newer drivers' initialise */
#define FOSSIL_DEINIT_EXT 0x1D
#define FOSSIL_SIGNATURE  0x1954
#define FOSSIL_TOP_FUNCTION 0x1B        /* BL of the initialise's answer */
#define FOSSIL_INFO_OUT_FREE 14         /* the block's word of free output room */

/* FOSSIL line status (AH) */
#define FOSSIL_ST_RDA     0x01  /* a received byte waits */
#define FOSSIL_ST_THRE    0x20  /* room in the transmit buffer */
#define FOSSIL_ST_TSRE    0x40  /* the transmit buffer is empty */
#define FOSSIL_ST_TIMEOUT 0x80  /* the call gave up */
/* FOSSIL modem status (AL): the UART's MSR bits, and bit 3 always */
#define FOSSIL_MS_ALWAYS  0x08
#define FOSSIL_MS_DCD     0x80  /* carrier */

/* DigiBoard functions, by what the door asks of them; DX is the port as
 * given.  The status bits are the FOSSIL's (AH bit 5 ready, bit 7
 * time-out; AL bit 7 carrier). */
#define DIGI_SEND          0x01
#define DIGI_RECEIVE       0x02
#define DIGI_STATUS        0x03
#define DIGI_CARRIER       0x05 /* AL the modem status, as the timer samples it */
#define DIGI_ID            0x06 /* with AL FFh: ES:BX the driver's name */
#define DIGI_ID_AL         0xFF
#define DIGI_DROP_INPUT    0x09 /* the open's second call: what came before goes */
#define DIGI_RX_COUNT      0x0A /* AX the bytes waiting */
#define DIGI_DTR_LOW       0x0B
#define DIGI_MODEM_STATUS  0x0C /* AL */
#define DIGI_OUTPUT_MARK   0x12 /* AX grows as the output drains */
#define DIGI_DTR_HIGH      0x13
#define DIGI_START         0x20 /* the open's first call, with AL 01h */

#endif
