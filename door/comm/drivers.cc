/* drivers.cc -- serial operations through a FOSSIL or DigiBoard driver on int 14h. */
#include <string.h>
#include "door/door.h"
#include "door/comm/com.h"
#include "door/comm/drivers.h"

uint16_t drv_call(uint16_t ax)
{
    struct regs r;
    memset(&r, 0, sizeof r);
    r.ax = ax;
    r.dx = (uint16_t)caller_info.com_port;
    pc_int14(&r);
    return r.ax;
}

static int16_t digi(void) { return driver_kind() == digiboard; }

/* A FOSSIL's transmit waits inside the driver while its output buffer is
 * full (the caller holds Ctrl-S), where no key of the sysop's is seen; so
 * the wait for room (status bit 5) is made here, with the keys live.  0:
 * the call is ending, the byte is not sent. */
static int16_t fossil_room(void)
{
    while (!(drv_call(0x0300) & 0x2000)) {
        com_wait_poll();
        if ((call_ending & 1) || tx_abort == 1) return 0;
        pc_idle();
    }
    return 1;
}

void drv_putc(uint8_t c)
{
    if (digi() && !(drv_call(0x0300) & 0x2000)) return;    /* not ready: dropped */
    if (!digi() && !fossil_room()) return;
    drv_call((uint16_t)(0x0100 | c));
}

void drv_puts(const char *s)
{
    while (*s) {
        if (!digi() && !fossil_room()) return;
        uint16_t ax = drv_call((uint16_t)(0x0100 | (uint8_t)*s));
        if (digi() && (ax & 0x8000)) {          /* time-out: the same byte again */
            com_wait_poll();
            if (call_ending == 1) return;
            pc_idle();
            continue;
        }
        s++;
    }
}

/* Without carrier a byte comes from the modem itself ("NO CARRIER" as the
 * line drops), never from the caller: it is taken and dropped. */
uint16_t drv_rx_count(void)
{
    uint16_t n = digi() ? drv_call(0x0A00)
                        : (uint16_t)(drv_call(0x0C00) + 1);     /* FFFFh: nothing waits */
    if (n && !(drv_carrier() & 0x80)) {
        drv_getc();
        return 0;
    }
    return n;
}

uint8_t drv_getc(void) { return (uint8_t)drv_call(0x0200); }

uint8_t drv_modem_status(void) { return (uint8_t)drv_call(0x0300); }

uint8_t drv_carrier(void) { return (uint8_t)drv_call(digi() ? 0x0C00 : 0x0300); }

uint8_t drv_carrier_sample(void) { return (uint8_t)drv_call(digi() ? 0x0500 : 0x0300); }

/* dtr_state shows the DTR asked for: what the drivers return is no DTR bit. */
void drv_dtr(int16_t on)
{
    if (digi()) {
        drv_call(on ? 0x1300 : 0x0B00);
        drv_call(0x0300);
    } else {
        drv_call(on ? 0x0601 : 0x0600);
    }
    dtr_state = on ? 1 : 0;
}

/* Function 08h waits as long as the driver's output takes: without limit
 * in a driver that honours the caller's Ctrl-S.  So the close waits first
 * itself, with the sysop's keys live, for the output buffer to empty
 * (status bit 6) and, when it has not after about 5 s (91 ticks), leaves
 * the rest to the de-initialisation instead of waiting in 08h. */
void drv_fossil_close(void)
{
    uint16_t n;
    for (n = 0; n < 91 && !(drv_call(0x0300) & 0x4000); n++) {
        com_wait_poll();
        if (call_ending == 1) break;
        pc_delay_ms(55);
    }
    if (drv_call(0x0300) & 0x4000)
        drv_call(0x0800);
    drv_call((uint16_t)(port_config.fossil_open_function + 0x0100));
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
        mark = (int16_t)drv_call(0x1200);
        if (mark >= port_config.digi_output_mark) return;
        still = mark == last ? (uint16_t)(still + 1) : 0;
        last = mark;
        if (still >= 55) return;
        pc_delay_ms(55);
    }
}
