/* hello.cc -- the smallest image: a line on standard output (after TTY also by the
 * BIOS teletype, then a short wait; after HANDLE n on the handle n it inherited
 * instead) and exit code 3. */
#include "pc/pc.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int pc_main(int argc, char **argv)
{
    char line[80];
    int n = snprintf(line, sizeof line, "hello %d args, first '%s'\r\n", argc - 1,
                     argc > 1 ? argv[1] : "");
    int handle = argc > 2 && !strcmp(argv[1], "HANDLE") ? atoi(argv[2]) : 1;
    pc_dos_write((int16_t)handle, line, (uint16_t)n);
    if (argc > 1 && !strcmp(argv[1], "TTY")) {
        for (int i = 0; i < n; i++)
            pc_video_teletype((uint8_t)line[i]);
        pc_delay_ms(300);               /* long enough for a few timer ticks */
    }
    return 3;
}
