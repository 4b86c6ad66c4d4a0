/* scrdump.cc -- writes the text screen (B800:0000, 4000 bytes) to the file named. */
#include "pc/pc.h"

static uint8_t cells[4000];

int pc_main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    for (uint16_t i = 0; i < sizeof cells; i++)
        cells[i] = pc_peekb(0xb800, i);
    int16_t h = pc_dos_create(argv[1], 0);
    if (h < 0)
        return 1;
    int16_t n = pc_dos_write(h, cells, sizeof cells);
    pc_dos_close(h);
    return n == (int16_t)sizeof cells ? 0 : 1;
}
