/* print.cc -- formatted text to DOS standard output. */
#include "pc/dos/format.h"
#include "pc/pc.h"

// Collects formatted characters in 64-byte lots to save DOS calls: out_put writes each full buffer
// to handle 1, and dos_printf writes what is left. The sink comes first so that out_put can cast
// back.
struct outsink {
    struct sink k;
    uint16_t n;
    char buf[64];
};

static void out_put(struct sink *k, char c)
{
    struct outsink *o = (struct outsink *)k;
    o->buf[o->n++] = c;
    if (o->n == sizeof o->buf) {
        pc_dos_write(1, o->buf, o->n);
        o->n = 0;
    }
}

void dos_printf(const char *fmt, ...)
{
    struct outsink o;
    o.k.put = out_put;
    o.n = 0;
    va_list ap;
    va_start(ap, fmt);
    dos_format(&o.k, fmt, ap);
    va_end(ap);
    if (o.n)
        pc_dos_write(1, o.buf, o.n);
}
