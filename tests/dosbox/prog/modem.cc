/* modem.cc -- answers a call on COM1's modem: waits for carrier, greets, waits for the drop. */
#include "pc/pc.h"
#include "pc/uart_regs.h"
#include "answering.h"

#define COM1 UART_COM1_BASE

static void put_text(const char *s)
{
    for (; *s; s++) {
        while (!(pc_inb(COM1 + UART_LSR) & UART_LSR_THRE))
            ;
        pc_outb(COM1 + UART_THR, (uint8_t)*s);
    }
}

// Polls every 100 ms, so 30 seconds makes 300 rounds, and returns 1 as soon as carrier equals on.
// That must be exactly 0 or 1, since !! reduces the DCD bit to one of these.
static int wait_dcd(int on, uint16_t seconds)
{
    for (uint16_t i = 0; i < seconds * 10; i++) {
        while (pc_inb(COM1 + UART_LSR) & UART_LSR_DR)
            pc_inb(COM1 + UART_RBR);    /* the modem's own answers */
        if (!!(pc_inb(COM1 + UART_MSR) & UART_MSR_DCD) == on)
            return 1;
        pc_delay_ms(100);
    }
    return 0;
}

int pc_main(int argc, char **argv)
{
    pc_outb(COM1 + UART_LCR, UART_LCR_DLAB);   /* divisor 2: 57600 bit/s */
    pc_outb(COM1 + UART_DLL, 2);
    pc_outb(COM1 + UART_DLM, 0);
    // Clearing DLAB turns offset 0 back into the data register, which put_text needs.
    pc_outb(COM1 + UART_LCR, UART_LCR_WLEN8);
    pc_outb(COM1 + UART_FCR, UART_FCR_ENABLE | UART_FCR_CLEAR_RCVR | UART_FCR_CLEAR_XMIT |
                             UART_FCR_TRIGGER_14);
    pc_outb(COM1 + UART_MCR, UART_MCR_DTR | UART_MCR_RTS);
    put_text("ATE0S0=1\r");
    // Must run before wait_dcd, whose draining would swallow the OK this looks for.
    if (!answering_ready(COM1, 5000))
        return 2;
    if (!wait_dcd(1, 30))
        return 2;
    pc_delay_ms(500);
    put_text("WELCOME\r\n");
    if (!wait_dcd(0, 30))
        return 3;
    pc_outb(COM1 + 4, 0);
    return 0;
}
