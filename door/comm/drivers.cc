/* drivers.cc -- serial operations through a FOSSIL or DigiBoard driver on int 14h. */
#include <string.h>
#include "door/door.h"
#include "door/comm/com.h"
#include "door/comm/drivers.h"
#include "pc/int14_calls.h"

#define AX(fn, al) ((uint16_t)((fn) << 8 | (al)))
#define AH_BIT(b) ((uint16_t)((b) << 8))

static volatile int16_t in_driver;     /* calls of the main line inside the driver */

uint16_t drv_call(uint16_t ax)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ax = ax;
    r.dx = (uint16_t)caller_info.com_port;
    in_driver++;
    pc_int14(&r);
    in_driver--;
    return r.ax;
}

/* The free room in the FOSSIL's output buffer from its information block
 * (function 1Bh); -1 from a driver that gives none. */
static int32_t fossil_out_free(void)
{
    struct regs r;
    uint8_t info[19];
    memset(&r, 0, sizeof r);
    memset(info, 0, sizeof info);
    r.ax = AX(FOSSIL_INFO, 0);
    r.dx = (uint16_t)caller_info.com_port;
    in_driver++;
    pc_int14_buf(&r, info, sizeof info);
    in_driver--;
    if (r.ax < 16 || r.ax > sizeof info)
        return -1;
    return (int32_t)(info[FOSSIL_INFO_OUT_FREE] | (uint16_t)info[FOSSIL_INFO_OUT_FREE + 1] << 8);
}

static int16_t digi(void) { return driver_kind() == com_digiboard; }

/* A FOSSIL's transmit waits inside the driver while its output buffer is
 * full (the caller holds Ctrl-S), where no key of the sysop's is seen; so
 * the wait for room (status bit 5) is made here, with the keys live.  0:
 * the call is ending, the byte is not sent. */
static int16_t fossil_room(void)
{
    while (!(drv_call(AX(FOSSIL_STATUS, 0)) & AH_BIT(FOSSIL_ST_THRE))) {
        com_wait_poll();
        if ((call_ending & 1) || tx_abort == 1) return 0;
        pc_idle();
    }
    return 1;
}

void drv_putc(uint8_t c)
{
    if (digi() && !(drv_call(AX(DIGI_STATUS, 0)) & AH_BIT(FOSSIL_ST_THRE)))
        return;                                 /* not ready: dropped */
    if (!digi() && !fossil_room()) return;
    drv_call(AX(FOSSIL_SEND, c));
}

void drv_puts(const char *s)
{
    while (*s) {
        if (!digi() && !fossil_room()) return;
        uint16_t ax = drv_call(AX(FOSSIL_SEND, (uint8_t)*s));
        if (digi() && (ax & AH_BIT(FOSSIL_ST_TIMEOUT))) {      /* the same byte again */
            com_wait_poll();
            if (call_ending == 1) return;
            pc_idle();
            continue;
        }
        s++;
    }
}

/* The look-ahead answers FFFFh (nothing) or a byte with AH = 0.  A driver
 * without it leaves AX as it was (0C00h), which is no answer: the data-ready
 * bit of its status says instead whether the receive may be called. */
static uint16_t fossil_waiting(void)
{
    uint16_t ax = drv_call(AX(FOSSIL_PEEK, 0));
    if (ax == 0xFFFF) return 0;
    if (!(ax & 0xFF00)) return (uint16_t)(ax + 1);
    return (drv_call(AX(FOSSIL_STATUS, 0)) >> 8) & FOSSIL_ST_RDA;
}

/* Without carrier a byte comes from the modem itself ("NO CARRIER" as the
 * line drops), never from the caller: it is taken and dropped. */
uint16_t drv_rx_count(void)
{
    uint16_t n = digi() ? drv_call(AX(DIGI_RX_COUNT, 0)) : fossil_waiting();
    if (n && !(drv_carrier() & FOSSIL_MS_DCD)) {
        drv_getc();
        return 0;
    }
    return n;
}

uint8_t drv_getc(void) { return (uint8_t)drv_call(AX(FOSSIL_RECEIVE, 0)); }

uint8_t drv_modem_status(void) { return (uint8_t)drv_call(AX(FOSSIL_STATUS, 0)); }

uint8_t drv_carrier(void)
{
    return (uint8_t)drv_call(digi() ? AX(DIGI_MODEM_STATUS, 0) : AX(FOSSIL_STATUS, 0));
}

int16_t drv_busy(void) { return in_driver != 0; }

uint8_t drv_carrier_sample(void)
{
    return (uint8_t)drv_call(digi() ? AX(DIGI_CARRIER, 0) : AX(FOSSIL_STATUS, 0));
}

/* dtr_state shows the DTR asked for: what the drivers return is no DTR bit. */
void drv_dtr(int16_t on)
{
    if (digi()) {
        drv_call(on ? AX(DIGI_DTR_HIGH, 0) : AX(DIGI_DTR_LOW, 0));
        drv_call(AX(DIGI_STATUS, 0));
    } else {
        drv_call(on ? AX(FOSSIL_DTR, 1) : AX(FOSSIL_DTR, 0));
    }
    dtr_state = on ? 1 : 0;
}

/* Function 08h waits as long as the driver's output takes: without limit
 * in a driver that honours the caller's Ctrl-S, and not at all in some.
 * So the close waits itself, with the sysop's keys live, for the output
 * buffer to empty (status bit 6) as long as its free count keeps growing,
 * and gives up once it has not moved for about 3 s (55 ticks); a driver
 * that tells no free count is given about 5 s (91 ticks) in all.  Then the
 * de-initialisation, which drops what is still in the buffer. */
void drv_fossil_close(void)
{
    uint16_t waited = 0, still = 0;
    int32_t last = fossil_out_free(), now;
    while (!(drv_call(AX(FOSSIL_STATUS, 0)) & AH_BIT(FOSSIL_ST_TSRE))) {
        com_wait_poll();
        if (call_ending == 1) break;
        now = fossil_out_free();
        still = now >= 0 && now == last ? (uint16_t)(still + 1) : 0;
        last = now;
        if (now < 0 ? ++waited >= 91 : still >= 55) break;
        pc_delay_ms(55);
    }
    if (drv_call(AX(FOSSIL_STATUS, 0)) & AH_BIT(FOSSIL_ST_TSRE))
        drv_call(AX(FOSSIL_FLUSH, 0));
    drv_call((uint16_t)(port_config.fossil_open_function + AX(1, 0)));    /* its de-initialise */
}

/* Waits for the driver's output to go, with the sysop's keys live, and
 * gives up once it has not moved for about 3 s (55 ticks). */
void drv_digi_close(void)
{
    int16_t mark, last = 0;
    uint16_t still = 0;
    for (;;) {
        com_wait_poll();
        if (call_ending == 1) return;
        mark = (int16_t)drv_call(AX(DIGI_OUTPUT_MARK, 0));
        if (mark >= port_config.digi_output_mark) return;
        still = mark == last ? (uint16_t)(still + 1) : 0;
        last = mark;
        if (still >= 55) return;
        pc_delay_ms(55);
    }
}
