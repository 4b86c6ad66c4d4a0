/* string.h -- memory and string functions of the dos build. */
#ifndef DOS_STRING_H
#define DOS_STRING_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Declares the memory and string routines defined in string.cc, with C linkage so that C++ code
   and calls the compiler generates itself reach the same symbols. */
void *memcpy(void *d, const void *s, size_t n);
/* Unlike memcpy, this accepts overlapping blocks. */
void *memmove(void *d, const void *s, size_t n);
void *memset(void *d, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
size_t strlen(const char *s);
char *strcpy(char *d, const char *s);
char *strncpy(char *d, const char *s, size_t n);
int strcmp(const char *a, const char *b);
char *strstr(const char *h, const char *n);
char *strchr(const char *s, int c);
#ifdef __cplusplus
}
#endif
#endif
