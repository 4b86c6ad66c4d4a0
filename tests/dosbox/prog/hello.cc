/* hello.cc -- the smallest image: a line on standard output and exit code 3. */
#include "pc/pc.h"
#include <stdio.h>
#include <string.h>

int pc_main(int argc, char **argv)
{
    char line[80];
    int n = snprintf(line, sizeof line, "hello %d args, first '%s'\r\n", argc - 1,
                     argc > 1 ? argv[1] : "");
    pc_dos_write(1, line, (uint16_t)n);
    return 3;
}
