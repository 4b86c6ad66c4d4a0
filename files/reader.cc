/* reader.cc -- a file read a line at a time through a small buffer, so that no line hides the ones after it. */
#include "files/files.h"

#include "pc/pc.h"

void reader_start(struct line_reader *r, int16_t h)
{
    r->h = h;
    r->pos = r->got = 0;
    r->ended = 0;
}

/* At least want bytes ahead of pos, unless the file ends first. */
static uint16_t ahead(struct line_reader *r, uint16_t want)
{
    if (r->got - r->pos >= want || r->ended)
        return (uint16_t)(r->got - r->pos);
    uint16_t left = (uint16_t)(r->got - r->pos);
    for (uint16_t i = 0; i < left; i++)
        r->buf[i] = r->buf[r->pos + i];
    r->pos = 0;
    r->got = left;
    while (r->got < want) {
        int16_t n = pc_dos_read(r->h, r->buf + r->got, (uint16_t)(READER_BUF - r->got));
        if (n <= 0) {
            r->ended = n < 0 ? 2 : 1;   /* nothing more comes either way */
            break;
        }
        r->got = (uint16_t)(r->got + n);
    }
    return (uint16_t)(r->got - r->pos);
}

int16_t reader_byte(struct line_reader *r)
{
    if (!ahead(r, 1))
        return -1;
    return (uint8_t)r->buf[r->pos++];
}

uint16_t reader_end(struct line_reader *r)
{
    uint16_t n = ahead(r, 3);
    return n ? line_end(r->buf + r->pos, 0, n) : 0;
}

uint16_t reader_line(struct line_reader *r, char *text, uint16_t cap, uint32_t *len)
{
    uint16_t kept = 0;
    *len = 0;
    for (;;) {
        uint16_t end = reader_end(r);
        if (end) {
            r->pos = (uint16_t)(r->pos + end);
            text[kept] = 0;
            return end;
        }
        int16_t c = reader_byte(r);
        if (c < 0)
            break;
        if (kept + 1 < cap)
            text[kept++] = c ? (char)c : ' ';
        (*len)++;
    }
    text[kept] = 0;
    return 0;
}
