/* uartset.cc -- leaves COM1's UART as another program would, or tells how it was left.
 *
 *   UARTSET div=384 ier=0f fcr=c1 mcr=0b dlab    sets them, in this order (DLAB last)
 *   UARTSET ?        prints "lcr=83 div=384 ier=0f fifo=c0 mcr=0b" and changes nothing */
#include <stdio.h>
#include <stdlib.h>
#include "pc/pc.h"
#include "pc/uart_regs.h"

#define COM1 UART_COM1_BASE

// Reads hex digits of either case up to the terminating NUL, with no check for other characters.
// Setting bit 0x20 lowers a letter and leaves a digit as it is: "0F" gives 0, then 0 * 16 + 15 =
// 15.
static uint16_t hex(const char *s)
{
    uint16_t v = 0;
    for (; *s; s++) {
        char c = (char)(*s | 0x20);
        v = (uint16_t)(v * 16 + (c >= 'a' ? c - 'a' + 10 : c - '0'));
    }
    return v;
}

// The divisor's high byte and IER share offset 1, so DLAB is set to read the one and cleared to
// read the other. LCR then gets its first value back, and that is the value printed.
static void tell(void)
{
    uint8_t lcr = pc_inb(COM1 + UART_LCR);
    pc_outb(COM1 + UART_LCR, (uint8_t)(lcr | UART_LCR_DLAB));
    uint16_t div = (uint16_t)(pc_inb(COM1 + UART_DLL) | pc_inb(COM1 + UART_DLM) << 8);
    pc_outb(COM1 + UART_LCR, (uint8_t)(lcr & ~UART_LCR_DLAB));
    uint8_t ier = pc_inb(COM1 + UART_IER);
    pc_outb(COM1 + UART_LCR, lcr);
    char line[80];
    int n = snprintf(line, sizeof line, "lcr=%x div=%u ier=%x fifo=%x mcr=%x\r\n", lcr, div, ier,
                     pc_inb(COM1 + UART_IIR) & UART_IIR_FIFO, pc_inb(COM1 + UART_MCR));
    pc_dos_write(1, line, (uint16_t)n);
}

int pc_main(int argc, char **argv)
{
    int dlab = 0;
    if (argc > 1 && argv[1][0] == '?') {
        tell();
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Only the d words need a second letter to tell them apart. Values start at offset 4, past
        // "div=" or "ier=".
        if ((a[0] | 0x20) == 'd' && (a[1] | 0x20) == 'i') {
            uint16_t div = (uint16_t)atoi(a + 4);
            uint8_t lcr = pc_inb(COM1 + UART_LCR);
            pc_outb(COM1 + UART_LCR, (uint8_t)(lcr | UART_LCR_DLAB));
            // 384 is 0x180: 0x80 goes to the low latch, 0x01 to the high one.
            pc_outb(COM1 + UART_DLL, (uint8_t)div);
            pc_outb(COM1 + UART_DLM, (uint8_t)(div >> 8));
            pc_outb(COM1 + UART_LCR, (uint8_t)(lcr & ~UART_LCR_DLAB));
        } else if ((a[0] | 0x20) == 'i') {
            pc_outb(COM1 + UART_IER, (uint8_t)hex(a + 4));
        } else if ((a[0] | 0x20) == 'f') {
            pc_outb(COM1 + UART_FCR, (uint8_t)hex(a + 4));
        } else if ((a[0] | 0x20) == 'm') {
            pc_outb(COM1 + UART_MCR, (uint8_t)hex(a + 4));
        } else if ((a[0] | 0x20) == 'd' && (a[1] | 0x20) == 'l') {
            dlab = 1;
        } else {
            // Words before the unknown one have already been written to the UART.
            return 2;
        }
    }
    // Held back until here because with DLAB set, a later ier= would land in the divisor latch.
    if (dlab)
        pc_outb(COM1 + UART_LCR, (uint8_t)(pc_inb(COM1 + UART_LCR) | UART_LCR_DLAB));
    return 0;
}
