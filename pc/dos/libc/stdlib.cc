/* stdlib.cc -- numbers, case, exit handlers and the environment. */
#include <stdlib.h>
#include <string.h>
#include <ctype.h>
#include "pc/dos/dos.h"

int atoi(const char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    int neg = *s == '-';
    if (*s == '-' || *s == '+')
        s++;
    int v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        v = v * 10 + *s - '0';
    return neg ? -v : v;
}

int toupper(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int isdigit(int c)
{
    return c >= '0' && c <= '9';
}

static void (*handlers[8])(void);
static int nhandlers;

int atexit(void (*f)(void))
{
    if (nhandlers == 8)
        return -1;
    handlers[nhandlers++] = f;
    return 0;
}

void exit(int code)
{
    while (nhandlers > 0)
        handlers[--nhandlers]();
    dos_exit(code);
}

void dos_exit(int code)
{
    asm volatile("int $0x21" :: "a"(0x4c00 | (code & 0xff)));
    __builtin_unreachable();
}

/* A copy of the environment block, made at the first look-up; a block
 * longer than the copy is cut after its last whole string. */
static char *env;

static void copy_env(void)
{
    enum { CAP = 2048 };
    uint16_t seg = dos_peekw(dos_psp(), 0x2c);
    env = (char *)malloc(CAP + 1);
    if (!env)
        return;
    unsigned n = 0, whole = 0;
    while (seg && n < CAP) {
        env[n] = pc_peekb(seg, n);
        if (!env[n]) {
            if (n == whole)
                break;                  /* the empty string ends the block */
            whole = n + 1;
        }
        n++;
    }
    env[whole] = 0;
}

char *getenv(const char *name)
{
    if (!env)
        copy_env();
    if (!env)
        return 0;
    size_t k = strlen(name);
    for (char *p = env; *p; p += strlen(p) + 1)
        if (!memcmp(p, name, k) && p[k] == '=')
            return p + k + 1;
    return 0;
}
