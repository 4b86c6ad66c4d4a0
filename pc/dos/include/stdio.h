/* stdio.h -- formatted text into buffers, the only stdio of the dos build. */
#ifndef DOS_STDIO_H
#define DOS_STDIO_H
#include <stddef.h>
#include <stdarg.h>
#ifdef __cplusplus
extern "C" {
#endif
int sprintf(char *buf, const char *fmt, ...);
int snprintf(char *buf, size_t n, const char *fmt, ...);
#ifdef __cplusplus
}
#endif
#endif
