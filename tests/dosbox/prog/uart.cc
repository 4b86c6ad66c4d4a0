/* uart.cc -- polls COM1: raises DTR, says READY, echoes five bytes upper-cased, drops DTR. */
#include <ctype.h>
#include "pc/pc.h"

#define COM1 0x3f8

static void put(uint8_t c)
{
    while (!(pc_inb(COM1 + 5) & 0x20))
        ;
    pc_outb(COM1, c);
}

int pc_main(int argc, char **argv)
{
    pc_outb(COM1 + 3, 0x80);            /* divisor 2: 57600 bit/s */
    pc_outb(COM1, 2);
    pc_outb(COM1 + 1, 0);
    pc_outb(COM1 + 3, 0x03);            /* 8N1 */
    pc_outb(COM1 + 1, 0);               /* no interrupts: polled */
    pc_outb(COM1 + 2, 0xc7);            /* FIFO on: the peer's bytes come in a burst */
    pc_outb(COM1 + 4, 0x03);            /* DTR and RTS */
    pc_delay_ms(200);
    for (const char *s = "READY\r\n"; *s; s++)
        put((uint8_t)*s);
    for (int n = 0; n < 5;) {
        if (pc_inb(COM1 + 5) & 0x01) {
            put((uint8_t)toupper(pc_inb(COM1)));
            n++;
        } else {
            pc_idle();
        }
    }
    pc_delay_ms(1000);                  /* let the last bytes reach the peer */
    pc_outb(COM1 + 4, 0);
    return (pc_inb(COM1 + 6) & 0x80) ? 7 : 8;   /* carrier as the line shows it */
}
