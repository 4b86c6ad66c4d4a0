/* stdlib.h -- numbers, heap, exit and environment of the dos build. */
#ifndef DOS_STDLIB_H
#define DOS_STDLIB_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
int atoi(const char *s);
void *malloc(size_t n);
void free(void *p);
int atexit(void (*f)(void));
void exit(int code) __attribute__((noreturn));
char *getenv(const char *name);
#ifdef __cplusplus
}
#endif
#endif
