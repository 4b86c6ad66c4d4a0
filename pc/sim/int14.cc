/* int14.cc -- stand-in FOSSIL and DigiBoard drivers on int 14h, wired to a COM port's line. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "pc/sim/machine.h"
#include "pc/sim/uart.h"

static int kind;                /* enum sim_int14_kinds */
static int com;                 /* the COM port whose line the driver owns */
static int fossil_old;          /* answers the signature only to function 04h */
static char digi_id[] = "DIGI stand-in";
static uint32_t digi_far;

static uint16_t calls[64];      /* AX of each call, for the tests */
static int call_n;

static struct line *ln(void) { return uart_line(com); }

static uint8_t line_status(void)
{
    return (uint8_t)(0x60 | (ln()->in_len ? 0x01 : 0));
}

static uint8_t modem_status(void)
{
    return line_modem(ln());
}

static void send(uint8_t c)
{
    line_put(ln(), c, sim_now_us());
    line_flush(ln(), 0);
}

static void fossil_call(struct regs *r)
{
    uint8_t c;
    switch (r->ah) {
    case 0x01:
        send(r->al);
        r->ah = line_status();
        break;
    case 0x02:
        if (line_get(ln(), &c)) { r->al = c; r->ah = line_status(); }
        else { r->al = 0; r->ah = 0x80; }
        break;
    case 0x03:
        r->ah = line_status();
        r->al = (uint8_t)(modem_status() | 0x08);
        break;
    case 0x04:
    case 0x1C:
        if (r->ah == 0x1C && fossil_old)
            break;
        uart_driver_dtr(com, 1);    /* initialising raises DTR */
        r->ax = 0x1954;
        r->bx = 0x1B;
        break;
    case 0x06:
        uart_driver_dtr(com, r->al & 1);
        break;
    case 0x08:
        line_flush(ln(), 1);
        break;
    case 0x0C:
        r->ax = ln()->in_len ? ln()->in[ln()->in_head] : 0xFFFF;
        break;
    default:
        break;
    }
}

static void digi_call(struct regs *r)
{
    uint8_t c;
    struct line *l = ln();
    switch (r->ah) {
    case 0x01:
        send(r->al);
        r->ah = (uint8_t)(l->up ? 0x60 : 0x80);     /* bit 7: time-out, nobody takes it */
        break;
    case 0x02:
        if (line_get(l, &c)) { r->al = c; r->ah = line_status(); }
        else { r->al = 0; r->ah = 0x80; }
        break;
    case 0x03:
        r->ah = line_status();
        r->al = modem_status();
        break;
    case 0x05:
    case 0x0C:
        r->al = modem_status();
        break;
    case 0x06:
        if (r->al == 0xFF) {
            r->es = (uint16_t)(digi_far >> 16);
            r->bx = (uint16_t)digi_far;
        }
        break;
    case 0x0A:
        r->ax = (uint16_t)l->in_len;
        break;
    case 0x0B:
        uart_driver_dtr(com, 0);
        break;
    case 0x13:
        uart_driver_dtr(com, 1);
        break;
    case 0x12:
        line_flush(l, 0);
        r->ax = (uint16_t)(LINE_BUF - l->out_len);
        break;
    case 0x09:
    case 0x20:
        r->ax = 0;
        break;
    default:
        break;
    }
}

/* Calls for another port are not answered, as with no driver at all. */
static void int14(struct regs *r)
{
    if (call_n < 64)
        calls[call_n++] = r->ax;
    if (kind == SIM_INT14_FOSSIL && r->dx == com - 1)
        fossil_call(r);
    else if (kind == SIM_INT14_DIGI && r->dx == com)
        digi_call(r);
}

int sim_int14_install(int k, int com_number, int old_fossil)
{
    if (com_number < 1 || com_number > 4 || (k != SIM_INT14_FOSSIL && k != SIM_INT14_DIGI))
        return -1;
    if (uart_give_to_driver(com_number) != 0)
        return -1;
    kind = k;
    com = com_number;
    fossil_old = old_fossil;
    if (!digi_far)
        digi_far = sim_far_token(digi_id, sizeof digi_id);
    sim_vector_set(0x14, sim_machine_vector(int14));
    return 0;
}

/* PC_INT14=fossil:COMn or digi:COMn */
int int14_attach(const char *wiring)
{
    int k, n;
    if (!wiring || !*wiring)
        return 0;
    if (strncmp(wiring, "fossil:COM", 10) == 0) { k = SIM_INT14_FOSSIL; n = atoi(wiring + 10); }
    else if (strncmp(wiring, "digi:COM", 8) == 0) { k = SIM_INT14_DIGI; n = atoi(wiring + 8); }
    else return -1;
    return sim_int14_install(k, n, 0);
}

int sim_int14_calls(uint16_t *ax, int max)
{
    int n = call_n < max ? call_n : max;
    memcpy(ax, calls, sizeof *ax * (size_t)n);
    return n;
}

void int14_reset(void)
{
    call_n = 0;
    kind = 0;
    com = 0;
    fossil_old = 0;
    digi_far = 0;
}
