/* uart.cc -- polls COM1: raises DTR, says READY, echoes five bytes upper-cased, drops DTR. */
#include <ctype.h>
#include "pc/pc.h"
#include "pc/uart_regs.h"

#define COM1 UART_COM1_BASE

static void put(uint8_t c)
{
    while (!(pc_inb(COM1 + UART_LSR) & UART_LSR_THRE))
        ;
    pc_outb(COM1 + UART_THR, c);
}

int pc_main(int argc, char **argv)
{
    pc_outb(COM1 + UART_LCR, UART_LCR_DLAB);   /* divisor 2: 57600 bit/s */
    pc_outb(COM1 + UART_DLL, 2);
    pc_outb(COM1 + UART_DLM, 0);
    pc_outb(COM1 + UART_LCR, UART_LCR_WLEN8);  /* 8N1 */
    pc_outb(COM1 + UART_IER, 0);               /* no interrupts: polled */
    pc_outb(COM1 + UART_FCR, UART_FCR_ENABLE | UART_FCR_CLEAR_RCVR | UART_FCR_CLEAR_XMIT |
                             UART_FCR_TRIGGER_14);  /* the peer's bytes come in a burst */
    pc_outb(COM1 + UART_MCR, UART_MCR_DTR | UART_MCR_RTS);
    pc_delay_ms(200);
    for (const char *s = "READY\r\n"; *s; s++)
        put((uint8_t)*s);
    for (int n = 0; n < 5;) {
        if (pc_inb(COM1 + UART_LSR) & UART_LSR_DR) {
            put((uint8_t)toupper(pc_inb(COM1 + UART_RBR)));
            n++;
        } else {
            pc_idle();
        }
    }
    pc_delay_ms(1000);                  /* let the last bytes reach the peer */
    pc_outb(COM1 + UART_MCR, 0);
    return (pc_inb(COM1 + UART_MSR) & UART_MSR_DCD) ? 7 : 8;   /* carrier as the line shows it */
}
