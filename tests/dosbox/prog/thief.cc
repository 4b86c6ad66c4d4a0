/* thief.cc -- a resident timer hook that takes COM1's transmitter-empty
 * interrupt away, as a TSR that reads IIR does.
 *
 *   THIEF n     every nth tick: when COM1 has that interrupt enabled, waits
 *               (a few ms at most) for THR to empty and reads IIR, which
 *               takes a pending transmitter-empty interrupt with it */
#include <stdlib.h>
#include "pc/pc.h"
#include "pc/uart_regs.h"
#include "tools/helpers/resident.h"

#define COM1 UART_COM1_BASE

static pc_vector old08;
static uint16_t every = 4, ticks;

static void on_timer(struct regs *r)
{
    if (++ticks >= every) {
        ticks = 0;
        if (pc_inb(COM1 + UART_IER) & UART_IER_THRI && !(pc_inb(COM1 + UART_LCR) & UART_LCR_DLAB)) {
            for (uint16_t n = 0; n < 20000 && !(pc_inb(COM1 + UART_LSR) & UART_LSR_THRE); n++)
                ;
            pc_inb(COM1 + UART_IIR);
        }
    }
    pc_chain(old08, r);
}

int pc_main(int argc, char **argv)
{
    if (argc > 1 && atoi(argv[1]) > 0)
        every = (uint16_t)atoi(argv[1]);
    old08 = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(on_timer));
    pc_dos_write(1, "thief resident\r\n", 16);
    stay_resident();
    return 0;
}
