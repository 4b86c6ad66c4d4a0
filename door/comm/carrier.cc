/* carrier.cc -- carrier detect, DTR, the carrier watch and the off-hook after a lost call. */
#include "door/door.h"
#include "door/comm/com.h"
#include "door/comm/drivers.h"
#include "pc/uart_regs.h"

static uint16_t carrier_divider = 10;   /* ticks to the next sample */
uint16_t carrier_misses;
/* Samples with carrier since the last miss: once the carrier has been back
 * for CARRIER_FORGET of them (about 2 s), the misses before are forgotten,
 * so that short drops scattered over a long call never add up to its end,
 * while a carrier that stays away still ends it at the tenth sample. */
#define CARRIER_FORGET 4
static uint16_t carrier_back;

static uint8_t msr(void) { return pc_inb((uint16_t)(port_config.uart_base + UART_MSR)); }

int16_t com_carrier(void)
{
    uint8_t st = driver_kind() == com_uart ? msr() : drv_carrier();
    if (port_config.dsr_watch && !(st & UART_MSR_DSR))
        return 0;               /* DSR down is the carrier lost, as the watch takes it */
    return (st & UART_MSR_DCD) ? st : 0;
}

void com_dtr_low(void)
{
    uint16_t mcr;
    if (driver_kind() != com_uart) { drv_dtr(0); return; }
    mcr = (uint16_t)(port_config.uart_base + UART_MCR);
    pc_outb(mcr, (uint8_t)(pc_inb(mcr) & ~(UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2)));
    dtr_state = 0;
}

void com_dtr_high(void)
{
    if (driver_kind() != com_uart) { drv_dtr(1); return; }
    com_uart_arm();
    dtr_state = 1;
}

void com_send_modem(const char *s)
{
    tx_count = 0;
    cts_flow = 0;
    drain_steps = 5;
    do {
        com_raw_putc((uint8_t)*s);
        com_tx_drain();
    } while (*s && *++s);
}

void com_offhook(void)
{
    if (!(port_config.port_open & 1)) return;
    com_dtr_low();
    door_wait_seconds(2);
    com_dtr_high();
    door_wait_seconds(1);
    com_send_modem("ATH1\r");
}

int16_t com_carrier_watch(void)
{
    uint8_t st;
    if (caller_info.local_mode & 1) return 0;
    if (!(port_config.port_open & 1)) return 0;     /* no port: nothing to sample */
    if (--carrier_divider != 0) return 0;
    if (driver_kind() != com_uart && drv_busy()) {
        carrier_divider = 1;        /* the main line is inside the driver: the next tick */
        return 0;
    }
    carrier_divider = 9;
    st = driver_kind() == com_uart ? msr() : drv_carrier_sample();
    if ((st & UART_MSR_DCD) && (!port_config.dsr_watch || (st & UART_MSR_DSR))) {
        if (carrier_back < CARRIER_FORGET && ++carrier_back == CARRIER_FORGET)
            carrier_misses = 0;
        return 0;
    }
    carrier_back = 0;
    if (++carrier_misses < 10) return 0;
    remote_off = 1;
    exit_reason = door_exit_carrier;
    call_ending = 1;
    return 1;
}
