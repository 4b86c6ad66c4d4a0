/* scrdump.cc -- writes the text screen (B800:0000, 4000 bytes) to the file
 * named; with a program after the name, runs it first and dumps the screen
 * it leaves (a module run by a host, seen as it ends). */
#include <string.h>
#include "pc/pc.h"

static uint8_t cells[4000];
static char tail[128];

int pc_main(int argc, char **argv)
{
    int16_t rc = 0;
    if (argc < 2)
        return 2;
    if (argc > 2) {
        uint16_t n = 0;
        for (int i = 3; i < argc; i++) {
            uint16_t len = (uint16_t)strlen(argv[i]);
            if (n + 1 + len >= (int)sizeof tail)
                return 2;
            tail[n++] = ' ';
            memcpy(tail + n, argv[i], len);
            n = (uint16_t)(n + len);
        }
        tail[n] = 0;
        if (pc_dos_exec(argv[2], tail) != 0)
            return 2;
        rc = pc_dos_exit_code();
    }
    for (uint16_t i = 0; i < sizeof cells; i++)
        cells[i] = pc_peekb(0xb800, i);
    int16_t h = pc_dos_create(argv[1], 0);
    if (h < 0)
        return 1;
    int16_t n = pc_dos_write(h, cells, sizeof cells);
    pc_dos_close(h);
    return n == (int16_t)sizeof cells ? rc : 1;
}
