/* answer.cc -- COM1's modem for a door: "ANSWER" answers the next call and
 * leaves DTR up with the modem's own text read away; "ANSWER S" writes the
 * modem control and status registers as "MCR=xx MSR=xx". */
#include <stdio.h>
#include "pc/pc.h"
#include "answering.h"

#define COM1 0x3f8

static void put_text(const char *s)
{
    for (; *s; s++) {
        while (!(pc_inb(COM1 + 5) & 0x20))
            ;
        pc_outb(COM1, (uint8_t)*s);
    }
}

static void read_away(uint16_t ms)
{
    for (uint16_t i = 0; i < ms / 10; i++) {
        while (pc_inb(COM1 + 5) & 0x01)
            pc_inb(COM1);
        pc_delay_ms(10);
    }
}

int pc_main(int argc, char **argv)
{
    if (argc > 1 && (argv[1][0] == 'S' || argv[1][0] == 's')) {
        char line[32];
        int n = snprintf(line, sizeof line, "MCR=%x MSR=%x\r\n",
                         pc_inb(COM1 + 4), pc_inb(COM1 + 6));
        pc_dos_write(1, line, (uint16_t)n);
        return 0;
    }
    pc_outb(COM1 + 3, 0x80);            /* divisor 2: 57600 bit/s, as a BBS leaves it */
    pc_outb(COM1, 2);
    pc_outb(COM1 + 1, 0);
    pc_outb(COM1 + 3, 0x03);
    pc_outb(COM1 + 1, 0);
    pc_outb(COM1 + 2, 0xc7);
    pc_outb(COM1 + 4, 0x03);
    put_text("ATE0S0=1\r");
    if (!answering_ready(COM1, 5000))
        return 2;
    for (uint16_t i = 0; i < 300; i++) {
        read_away(100);
        if (pc_inb(COM1 + 6) & 0x80) {
            read_away(500);             /* "CONNECT 57600" must not reach the door as keys */
            return 0;
        }
    }
    return 2;
}
