/* keyread.cc -- reads local keys until Esc, polling first, and writes their codes. */
#include <stdio.h>
#include "pc/pc.h"

int pc_main(int argc, char **argv)
{
    char line[8];
    for (;;) {
        while (!pc_kbd_ready())
            pc_idle();
        uint16_t k = pc_kbd_read();
        int n = snprintf(line, sizeof line, "%04x\r\n", k);
        pc_dos_write(1, line, (uint16_t)n);
        if ((k & 0xff) == 27)
            return 0;
    }
}
