/* pollecho.cc -- COM1 at a speed: "POLLECHO 115200" leaves the UART at that
 * speed for the next program, as a BBS does; "POLLECHO 115200 E" then echoes
 * every byte by plain polling, no interrupts and no rings, until DSR falls:
 * the most a program can move through that line on that machine. */
#include "pc/pc.h"

#define COM1 0x3f8
#define LSR_DR 0x01
#define LSR_THRE 0x20
#define MSR_DSR 0x20

static void put(uint8_t c)
{
    while (!(pc_inb(COM1 + 5) & LSR_THRE))
        ;
    pc_outb(COM1, c);
}

int pc_main(int argc, char **argv)
{
    uint32_t bps = 0;
    uint16_t divisor;
    for (const char *p = argc > 1 ? argv[1] : ""; *p >= '0' && *p <= '9'; p++)
        bps = bps * 10 + (uint32_t)(*p - '0');
    if (bps < 50 || bps > 115200)
        return 1;
    divisor = (uint16_t)(115200 / bps);
    pc_outb(COM1 + 3, 0x80);
    pc_outb(COM1, (uint8_t)divisor);
    pc_outb(COM1 + 1, (uint8_t)(divisor >> 8));
    pc_outb(COM1 + 3, 0x03);                    /* 8N1 */
    pc_outb(COM1 + 1, 0);                       /* no interrupts */
    if (argc < 3)
        return 0;
    pc_outb(COM1 + 2, 0xc7);                    /* FIFO on */
    pc_outb(COM1 + 4, 0x03);                    /* DTR and RTS */
    pc_delay_ms(200);                           /* the line drops what comes at DTR's rise */
    for (const char *s = "READY\r\n"; *s; s++)
        put((uint8_t)*s);
    for (;;) {
        uint8_t st = pc_inb(COM1 + 5);
        if (st & LSR_DR)
            put(pc_inb(COM1));
        else if (!(pc_inb(COM1 + 6) & MSR_DSR))
            break;
    }
    pc_outb(COM1 + 4, 0);
    return 0;
}
