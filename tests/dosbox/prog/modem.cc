/* modem.cc -- answers a call on COM1's modem: waits for carrier, greets, waits for the drop. */
#include "pc/pc.h"

#define COM1 0x3f8

static void put_text(const char *s)
{
    for (; *s; s++) {
        while (!(pc_inb(COM1 + 5) & 0x20))
            ;
        pc_outb(COM1, (uint8_t)*s);
    }
}

static int wait_dcd(int on, uint16_t seconds)
{
    for (uint16_t i = 0; i < seconds * 10; i++) {
        while (pc_inb(COM1 + 5) & 0x01)
            pc_inb(COM1);               /* the modem's own answers */
        if (!!(pc_inb(COM1 + 6) & 0x80) == on)
            return 1;
        pc_delay_ms(100);
    }
    return 0;
}

int pc_main(int argc, char **argv)
{
    pc_outb(COM1 + 3, 0x80);
    pc_outb(COM1, 2);
    pc_outb(COM1 + 1, 0);
    pc_outb(COM1 + 3, 0x03);
    pc_outb(COM1 + 2, 0xc7);
    pc_outb(COM1 + 4, 0x03);
    put_text("ATE0S0=1\r");
    if (!wait_dcd(1, 30))
        return 2;
    pc_delay_ms(500);
    put_text("WELCOME\r\n");
    if (!wait_dcd(0, 30))
        return 3;
    pc_outb(COM1 + 4, 0);
    return 0;
}
