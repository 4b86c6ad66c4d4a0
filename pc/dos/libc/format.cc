/* format.cc -- the printf core: one formatter, output through a sink. */
#include <stdio.h>
#include <string.h>
#include "pc/dos/format.h"

// Turns a format and its arguments into single characters handed to a sink's put, so the formatter
// never knows where its text goes. dos_format parses each conversion, builds numbers in a small
// array and sends the piece through field, which pads with this helper. snprintf and sprintf
// supply a sink that stores into a buffer and counts.
static void pad(struct sink *k, int n, char c)
{
    while (n-- > 0)
        k->put(k, c);
}

// Text longer than width goes out whole, since pad does nothing for a count of zero or less.
static void field(struct sink *k, const char *s, int len, int width, int left, char fill)
{
    if (!left)
        pad(k, width - len, fill);
    for (int i = 0; i < len; i++)
        k->put(k, s[i]);
    if (left)
        pad(k, width - len, ' ');
}

void dos_format(struct sink *k, const char *fmt, va_list ap)
{
    // Room for the longest number, ten decimal digits and a sign.
    char num[12];
    for (; *fmt; fmt++) {
        if (*fmt != '%') {
            k->put(k, *fmt);
            continue;
        }
        fmt++;
        int left = 0, width = 0, prec = -1;
        char fill = ' ';
        for (;; fmt++) {
            if (*fmt == '-')
                left = 1;
            else if (*fmt == '0')
                fill = '0';
            else
                break;
        }
        for (; *fmt >= '0' && *fmt <= '9'; fmt++)
            width = width * 10 + *fmt - '0';
        if (*fmt == '.') {
            prec = 0;
            for (fmt++; *fmt >= '0' && *fmt <= '9'; fmt++)
                prec = prec * 10 + *fmt - '0';
        }
        while (*fmt == 'l' || *fmt == 'h')      /* int and long are both 32 bits */
            fmt++;
        char c = *fmt;
        if (c == 's') {
            const char *s = va_arg(ap, const char *);
            if (!s)
                s = "(null)";
            int len = 0;
            while (s[len] && (prec < 0 || len < prec))
                len++;
            field(k, s, len, width, left, ' ');
        } else if (c == 'c') {
            num[0] = (char)va_arg(ap, int);
            field(k, num, 1, width, left, ' ');
        } else if (c == 'd' || c == 'u' || c == 'x' || c == 'X') {
            uint32_t v = va_arg(ap, uint32_t);
            int neg = c == 'd' && (int32_t)v < 0;
            // Negating as unsigned also works for the lowest int: 0x80000000 stays itself and
            // prints as 2147483648 after the sign.
            if (neg)
                v = -v;
            unsigned base = c == 'd' || c == 'u' ? 10 : 16;
            const char *digits = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            // Digits are laid down from the end backwards, and the do loop gives zero its one
            // digit.
            int n = sizeof num;
            do {
                num[--n] = digits[v % base];
                v /= base;
            } while (v);
            if (neg) {
                // For -42, %05d sends the sign, cuts width to 4 and lets field add 0042, giving
                // -0042; %5d puts the sign in num and pads with two blanks.
                if (fill == '0' && !left) {     /* the sign goes before the zeros */
                    k->put(k, '-');
                    width--;
                } else {
                    num[--n] = '-';
                }
            }
            field(k, num + n, sizeof num - n, width, left, left ? ' ' : fill);
        } else if (c == '%') {
            k->put(k, '%');
        } else if (!c) {
            // A format that ends inside a conversion stops here, before the loop would step past
            // the terminator.
            break;
        } else {
            // An unknown conversion is echoed without its flags or width and takes no argument.
            k->put(k, '%');
            k->put(k, c);
        }
    }
}

struct bufsink {
    // Must stay first: buf_put casts the sink pointer back to the whole structure.
    struct sink k;
    char *buf;
    size_t cap, len;            /* cap counts the terminator */
};

static void buf_put(struct sink *k, char c)
{
    struct bufsink *b = (struct bufsink *)k;
    if (b->len + 1 < b->cap)
        b->buf[b->len] = c;
    // Counts even what did not fit, so the result is the full length: "hello" with n = 4 stores
    // "hel" and returns 5.
    b->len++;
}

static int buf_format(char *buf, size_t n, const char *fmt, va_list ap)
{
    struct bufsink b = {{buf_put}, buf, n, 0};
    dos_format(&b.k, fmt, ap);
    if (n)
        buf[b.len < n ? b.len : n - 1] = 0;
    return (int)b.len;
}

int snprintf(char *buf, size_t n, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = buf_format(buf, n, fmt, ap);
    va_end(ap);
    return r;
}

int sprintf(char *buf, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The real size is unknown here, so the caller must provide enough room.
    int r = buf_format(buf, 0xffff, fmt, ap);
    va_end(ap);
    return r;
}
