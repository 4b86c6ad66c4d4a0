/* files.cc -- exist, the line format and the line-table reader, shared by all three programs. */
#include "files/files.h"

#include <string.h>

#include "pc/pc.h"

// Tests for a file, formats one output line, and splits the first 1024 bytes of a file into lines.
// read_line_table puts a NUL over the start of each line end that line_end finds and keeps
// pointers into t->buf, so a copied table would still point into the buffer of the first.
#define CR 13
#define LF 10
#define LINE_TEXT_MAX 80

int16_t exist(const char *name)
{
    return pc_dos_find(name, PC_ATTR_HIDDEN) == 0 ? 1 : 0;
}

uint16_t format_line(char *out, const char *text)
{
    uint16_t n = 0;
    while (n < LINE_TEXT_MAX && text[n]) {
        out[n] = text[n];
        n++;
    }
    out[n++] = CR;
    out[n++] = LF;
    return n;
}

uint16_t line_end(const char *buf, uint16_t i, uint16_t n)
{
    if (buf[i] == LF)
        return 1;
    if (buf[i] != CR)
        return 0;
    if (i + 1 < n && buf[i + 1] == LF)
        return 2;
    // CR CR LF is one line end of 3 bytes; CR CR without the LF is two ends of 1, with an empty
    // line between.
    return i + 2 < n && buf[i + 1] == CR && buf[i + 2] == LF ? 3 : 1;
}

int16_t read_line_table(const char *name, struct line_table *t)
{
    t->count = 0;
    t->buf[0] = 0;
    t->size = t->tail = 0;
    for (int i = 0; i < LINE_TABLE_SIZE; i++) {
        t->line[i] = "";
        t->len[i] = 0;
    }

    int16_t h = pc_dos_open(name, PC_READ);
    if (h < 0)
        return h;
    uint16_t got = 0;
    while (got < LINE_BUF_SIZE) {
        int16_t r = pc_dos_read(h, t->buf + got, LINE_BUF_SIZE - got);
        if (r <= 0)
            break;
        got += (uint16_t)r;
    }
    pc_dos_close(h);
    t->buf[got] = 0;
    t->size = got;

    uint16_t start = 0;
    for (uint16_t i = 0; i < got; i++) {
        uint16_t end = line_end(t->buf, i, got);
        if (!end)
            continue;
        t->buf[i] = 0;
        i += end - 1;
        if (t->count < LINE_TABLE_SIZE) {
            // For ab CR LF cd, i is 3 here and end is 2, so the length is 3 + 1 - 2 - 0 = 2. tail
            // becomes 4, and cd, which has no line end, is not counted.
            t->len[t->count] = (uint16_t)(i + 1 - end - start);
            t->line[t->count++] = t->buf + start;
            t->tail = (uint16_t)(i + 1);
        }
        start = i + 1;
    }
    return 0;
}

const char *table_line(const struct line_table *t, int16_t n)
{
    if (n < 1 || n > t->count)
        return "";
    return t->line[n - 1];
}
