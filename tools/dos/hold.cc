/* hold.cc -- holds a file open with all sharing denied for a while, as
 * another node writing it would.
 *
 *   HOLD file ms     exit code 0 after the hold, else the DOS error of the
 *                    open (32: held elsewhere, 2: missing) */
#include <stdlib.h>
#include "pc/pc.h"

int pc_main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    int16_t h = pc_dos_open(argv[1], PC_RDWR | PC_DENY_ALL);
    if (h < 0)
        return -h;
    pc_dos_write(1, "held\r\n", 6);
    for (int ms = atoi(argv[2]); ms > 0; ms -= 1000)
        pc_delay_ms(ms > 1000 ? 1000 : (uint16_t)ms);
    pc_dos_close(h);
    return 0;
}
