/* answering.h -- a program that answers calls on COM1's modem tells the test it may dial. */
#ifndef ANSWERING_H
#define ANSWERING_H
#include "pc/pc.h"
#include "pc/uart_regs.h"

/* DOSBox's modem drops at once a call that comes while DTR is down, so a
 * caller may dial only once DTR is up and the modem has taken the
 * auto-answer: after its OK, the file _ANSWER.RDY is made in the current
 * folder for the test to see.  0 when no OK came within ms. */
static int answering_ready(uint16_t base, uint16_t ms)
{
    uint8_t last = 0;
    for (uint16_t i = 0; i < ms / 10; i++) {
        while (pc_inb(base + UART_LSR) & UART_LSR_DR) {
            uint8_t c = pc_inb(base + UART_RBR);
            if (last == 'O' && c == 'K') {
                int16_t h = pc_dos_create("_ANSWER.RDY", 0);
                if (h < 0)
                    return 0;
                pc_dos_close(h);
                return 1;
            }
            last = c;
        }
        pc_delay_ms(10);
    }
    return 0;
}

#endif
