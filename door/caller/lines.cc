/* lines.cc -- the line reader: loading, CR LF lines, field rules, closing. */
#include <stdlib.h>
#include <string.h>
#include "door/door.h"
#include "door/caller/caller.h"
#include "door/caller/lines.h"
#include "pc/pc.h"

struct line_reader drop_lines;

/* A line ends with CR LF or with a lone LF, as DOS and Unix BBSes write
 * them, or with CR CR LF, as a program that wrote CR LF in text mode leaves
 * it; the length of the end at p, or 0.  A lone CR stays in the line. */
static uint16_t end_at(uint16_t p)
{
    const struct line_reader *r = &drop_lines;
    if (p >= r->size || (r->data[p] != 10 && r->data[p] != 13))
        return 0;
    if (r->data[p] == 10)
        return 1;
    if (p + 1u < r->size && r->data[p + 1] == 10)
        return 2;
    return p + 2u < r->size && r->data[p + 1] == 13 && r->data[p + 2] == 10 ? 3 : 0;
}

void line_start(const uint8_t *data, uint16_t size)
{
    drop_lines.data = data;
    drop_lines.size = size;
    drop_lines.lines = 0;
    drop_lines.pos = 0;
    for (uint16_t i = 0; i < size; i++)
        if (uint16_t e = end_at(i)) {
            drop_lines.lines++;
            i = (uint16_t)(i + e - 1);
        }
}

uint16_t line_length(void)
{
    uint16_t p = drop_lines.pos;
    while (p < drop_lines.size && !end_at(p))
        p++;
    return p >= drop_lines.pos ? p - drop_lines.pos : 0;
}

uint8_t line_byte(uint16_t i)
{
    return i < line_length() ? drop_lines.data[drop_lines.pos + i] : 0;
}

void line_next(void)
{
    uint16_t p = drop_lines.pos + line_length();
    uint16_t e = end_at(p);
    drop_lines.pos = e ? (uint16_t)(p + e) : drop_lines.size;
}

void line_skip(void)
{
    line_next();
}

void line_taken(uint16_t k)
{
    for (uint16_t n = k + 1; n > 0 && drop_lines.pos < drop_lines.size; n--) {
        uint16_t e = end_at(drop_lines.pos);
        drop_lines.pos = (uint16_t)(drop_lines.pos + (e ? e : 1));
    }
}

void door_clean_text(char *s)
{
    uint16_t n = (uint16_t)strlen(s);
    while (n && (s[n - 1] == 13 || s[n - 1] == 10))
        s[--n] = 0;                     /* what is left of a line end */
    for (uint16_t i = 0; i < n; i++)
        if ((uint8_t)s[i] < 32)
            s[i] = ' ';                 /* never acts on a screen */
}

void line_text(char *dst, uint16_t n)
{
    uint16_t len = line_length();
    if (len > n)
        len = n;
    if (len)
        memcpy(dst, drop_lines.data + drop_lines.pos, len);
    dst[len] = 0;
    door_clean_text(dst);
    line_next();
}

/* A speed: its first five characters ("2400 " of "2400 BAUD"), or all
 * six of a six-digit one (115200). */
void line_speed(char *dst)
{
    line_text(dst, 6);
    if (dst[5] && (dst[5] < '0' || dst[5] > '9'))
        dst[5] = 0;
}

/* Digits as a decimal number; with clamp, a value beyond 16 bits is held
 * at the nearest end instead of wrapping. */
static int16_t parse_number(const char *s, uint16_t n, int16_t clamp)
{
    uint16_t i = 0, v = 0;  /* unsigned: an overlong number wraps as 16 bits do */
    uint32_t big = 0;
    int16_t neg = 0;
    while (i < n && (s[i] == ' ' || (s[i] >= 9 && s[i] <= 13)))
        i++;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        v = (uint16_t)(v * 10u + (uint16_t)(s[i] - '0'));
        if (big < 100000u)
            big = big * 10u + (uint32_t)(s[i] - '0');
        i++;
    }
    if (clamp && big > 32767u)
        return neg ? (int16_t)-32768 : (int16_t)32767;
    return (int16_t)(neg ? (uint16_t)(0u - v) : v);
}

int16_t door_number(const char *s, uint16_t n)
{
    return parse_number(s, n, 0);
}

int16_t door_number_held(const char *s, uint16_t n)
{
    return parse_number(s, n, 1);
}

int16_t line_number(uint16_t n)
{
    char text[8];
    line_text(text, n < 7 ? n : 7);
    return door_number(text, n);
}

int16_t line_minutes(uint16_t n)
{
    char text[8];
    line_text(text, n < 7 ? n : 7);
    return door_number_held(text, n);
}

uint8_t line_char(void)
{
    uint8_t c = line_byte(0);
    line_taken(1);
    return c;
}

int16_t line_flag(void)
{
    return line_char() & 1;   /* an empty line has no character: 0 */
}

/* "COM1", "COM2:", "COM10:" or a bare "1": a port text with or without
 * its colon, as BBSes write it; 0 when the line is none of these.  A
 * bare number has at most two digits: more is a speed, not a port. */
static uint16_t port_text_end(uint16_t *digits_at)
{
    uint16_t len = line_length(), i = 0, d;
    if (len >= 3 && (line_byte(0) | 0x20) == 'c' && (line_byte(1) | 0x20) == 'o' &&
        (line_byte(2) | 0x20) == 'm')
        i = 3;
    for (d = i; d < len && line_byte(d) >= '0' && line_byte(d) <= '9'; d++)
        ;
    if (d == i || d - i > (i ? 5 : 2))
        return 0;
    if (d < len && !(d + 1 == len && line_byte(d) == ':'))
        return 0;
    *digits_at = i;
    return d;
}

int16_t line_is_port(void)
{
    uint16_t at;
    return port_text_end(&at) != 0;
}

int16_t line_port(uint16_t k)
{
    uint16_t at, end = port_text_end(&at);
    if (end) {                          /* the whole line, whatever its length */
        char digits[6];
        for (uint16_t i = at; i < end; i++)
            digits[i - at] = (char)line_byte(i);
        digits[end - at] = 0;
        line_next();
        return door_number_held(digits, 5);
    }
    uint8_t c = line_byte(3);
    line_taken(k);
    return c ? (int16_t)(c - '0') : 0;
}

static_assert(sizeof(struct door_chain_port) == 8, "chain port layout");

/* The closing steps of every line-based read: the logon stamped, no image. */
static void lines_done(void)
{
    char now[9];
    door_time_text(now);
    memcpy(caller_info.start_time, now, 9);
    memcpy(caller_info.logon_time, now, 5);
    caller_info.logon_time[5] = 0;
    caller_info.drop_image = 0;   /* line-based: nothing to write back */
}

int16_t door_read_chain(const struct door_chain_port *port)
{
    caller_info.com_port = (int16_t)((uint8_t)port->text[3] - '0');
    if (caller_info.com_port == 0)
        strcpy(caller_info.connect_speed, "Local");
    caller_info.minutes_granted = port->minutes;
    local_display = 1;
    caller_info.drop_kind = drop_none;
    lines_done();
    return 0;
}

static int16_t run_branch(void)
{
    switch (caller_info.drop_kind) {
    case door_sys: return door_lines_doorsys();
    case callinfo_bbs: door_lines_callinfo(); break;
    case dorinfo_def: door_lines_dorinfo(); break;
    case generic_sys: door_lines_generic(); break;
    case door32_sys: return door_lines_door32();
    default: break;
    }
    return 0;
}

int16_t door_read_lines(const char *path)
{
    uint8_t *buf;
    int32_t size;
    int16_t h, got;

    h = pc_dos_open(path, PC_READ | PC_DENY_NONE);
    if (h < 0)
        return door_err_drop_open;
    size = pc_dos_length(h);
    if (size < 0) {
        pc_dos_close(h);
        return door_err_drop_read;
    }
    if (size > LINE_FILE_MAX)
        size = LINE_FILE_MAX;     /* the fields all lie well inside this */
    buf = (uint8_t *)malloc((uint16_t)size + 2);
    if (!buf) {
        pc_dos_close(h);
        return door_err_no_memory;
    }
    got = size ? pc_dos_read(h, buf, (uint16_t)size) : 0;
    if (got <= 0) {         /* an empty drop file says nothing: unreadable */
        pc_dos_close(h);
        free(buf);
        return door_err_drop_read;
    }
    line_start(buf, (uint16_t)got);
    local_display = 1;
    caller_info.pcboard_old_layout = 0;
    int16_t bad = run_branch();
    if (!bad)
        lines_done();
    pc_dos_close(h);
    free(buf);
    line_start(0, 0);
    return bad;
}
