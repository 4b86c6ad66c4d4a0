/* string.cc -- memory and string functions of the dos build. */
#include <string.h>

// Plain byte-at-a-time versions of the standard routines. memcpy copies from the lowest address
// up, and memmove relies on that order, so it must not change.
void *memcpy(void *d, const void *s, size_t n)
{
    char *p = (char *)d;
    const char *q = (const char *)s;
    while (n--)
        *p++ = *q++;
    return d;
}

void *memmove(void *d, const void *s, size_t n)
{
    char *p = (char *)d;
    const char *q = (const char *)s;
    // With d at or below s, an ascending copy reads each byte before overwriting it; otherwise the
    // copy runs from the top down.
    if (p <= q)
        return memcpy(d, s, n);
    while (n--)
        p[n] = q[n];
    return d;
}

void *memset(void *d, int c, size_t n)
{
    char *p = (char *)d;
    while (n--)
        *p++ = (char)c;
    return d;
}

int memcmp(const void *a, const void *b, size_t n)
{
    // Compared as unsigned, so 0x80 ranks above 0x7f.
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (; n; n--, p++, q++)
        if (*p != *q)
            return *p - *q;
    return 0;
}

size_t strlen(const char *s)
{
    const char *p = s;
    while (*p)
        p++;
    return p - s;
}

char *strcpy(char *d, const char *s)
{
    char *p = d;
    while ((*p++ = *s++))
        ;
    return d;
}

char *strncpy(char *d, const char *s, size_t n)
{
    char *p = d;
    for (; n && *s; n--)
        *p++ = *s++;
    // Zeros whatever n is left; when s has n or more characters, no terminator is written.
    memset(p, 0, n);
    return d;
}

int strcmp(const char *a, const char *b)
{
    for (; *a && *a == *b; a++, b++)
        ;
    return (unsigned char)*a - (unsigned char)*b;
}

char *strchr(const char *s, int c)
{
    for (;; s++) {
        // Tested before the end check, so searching for 0 finds the terminator.
        if (*s == (char)c)
            return (char *)s;
        if (!*s)
            return 0;
    }
}

char *strstr(const char *h, const char *n)
{
    for (;; h++) {
        size_t i = 0;
        while (n[i] && h[i] == n[i])    /* stops at the end of either */
            i++;
        // An empty n matches at once.
        if (!n[i])
            return (char *)h;
        if (!*h)
            return 0;
    }
}
