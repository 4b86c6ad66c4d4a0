/* format.h -- the printf core of the dos build and its sinks. */
#ifndef PC_DOS_FORMAT_H
#define PC_DOS_FORMAT_H
#include <stdarg.h>
#include <stdint.h>

struct sink {
    void (*put)(struct sink *k, char c);
};

void dos_format(struct sink *k, const char *fmt, va_list ap);
/* Formatted text to DOS standard output (handle 1). */
void dos_printf(const char *fmt, ...);

#endif
