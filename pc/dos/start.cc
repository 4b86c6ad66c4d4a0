/* start.cc -- from crt0 to pc_main: command line, constructors, exit. */
#include <string.h>
#include <stdlib.h>
#include "pc/dos/dos.h"

// Carries control from dos_start to pc_main and out through exit. The program path and command
// tail are first copied from DOS memory into static buffers; argv points into these, so they must
// last for the whole run. Static constructors run before pc_main.
#define MAX_ARGS 16

extern "C" void (*__init_array_start[])(void);
extern "C" void (*__init_array_end[])(void);

static char tail[128];
static char progname[80];
static char *argv[MAX_ARGS + 1];

/* The program's path follows the environment (DOS 3 and later). */
static void find_progname(void)
{
    uint16_t env = dos_peekw(dos_psp(), 0x2c);
    uint16_t i = 0;
    if (!env)
        return;
    // Stops at the two zeros ending the environment. For A=1 alone, i is 3, the string count is at
    // 5 and the path at 7.
    while (i < 0x7ff0 && (pc_peekb(env, i) || pc_peekb(env, i + 1)))
        i++;
    if (i >= 0x7ff0 || dos_peekw(env, i + 2) < 1)
        return;
    i += 4;
    for (unsigned n = 0; n < sizeof progname - 1; n++, i++)
        if (!(progname[n] = pc_peekb(env, i)))
            break;
}

static int split_tail(void)
{
    unsigned n = pc_peekb(dos_psp(), 0x80);
    // Leaves room in tail for the terminator.
    if (n > 127)
        n = 127;
    for (unsigned i = 0; i < n; i++) {
        tail[i] = pc_peekb(dos_psp(), 0x81 + i);
        if (tail[i] == '\r') {
            n = i;
            break;
        }
    }
    tail[n] = 0;
    int argc = 1;
    for (char *p = tail; *p && argc < MAX_ARGS;) {
        // Zeroing the blanks also ends the argument before them.
        while (*p == ' ' || *p == '\t')
            *p++ = 0;
        if (!*p)
            break;
        argv[argc++] = p;
        while (*p && *p != ' ' && *p != '\t')
            p++;
    }
    argv[argc] = 0;
    return argc;
}

void dos_start(void)
{
    find_progname();
    argv[0] = progname;
    int argc = split_tail();
    for (void (**f)(void) = __init_array_start; f < __init_array_end; f++)
        (*f)();
    exit(pc_main(argc, argv));
}
