/* lines.cc -- the line reader: loading, CR LF lines, field rules, closing. */
#include <stdlib.h>
#include <string.h>
#include "door/door.h"
#include "door/caller/caller.h"
#include "door/caller/lines.h"
#include "pc/pc.h"

struct line_reader drop_lines;

static int16_t is_end(uint16_t p)
{
    const struct line_reader *r = &drop_lines;
    return p + 1u < r->size && r->data[p] == 13 && r->data[p + 1] == 10;
}

void line_start(const uint8_t *data, uint16_t size)
{
    drop_lines.data = data;
    drop_lines.size = size;
    drop_lines.lines = 0;
    drop_lines.pos = 0;
    for (uint16_t i = 0; i + 1u < size; i++)
        if (data[i] == 13 && data[i + 1] == 10) {
            drop_lines.lines++;
            i++;
        }
}

uint16_t line_length(void)
{
    uint16_t p = drop_lines.pos;
    while (p < drop_lines.size && !is_end(p))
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
    drop_lines.pos = is_end(p) ? p + 2 : drop_lines.size;
}

void line_skip(void)
{
    line_next();
}

void line_taken(uint16_t k)
{
    for (uint16_t n = k + 1; n > 0 && drop_lines.pos < drop_lines.size; n--)
        drop_lines.pos += is_end(drop_lines.pos) ? 2 : 1;
}

void line_text(char *dst, uint16_t n)
{
    uint16_t len = line_length();
    if (len > n)
        len = n;
    if (len)
        memcpy(dst, drop_lines.data + drop_lines.pos, len);
    dst[len] = 0;
    line_next();
}

int16_t door_number(const char *s, uint16_t n)
{
    uint16_t i = 0, v = 0;  /* unsigned: an overlong number wraps as 16 bits do */
    int16_t neg = 0;
    while (i < n && (s[i] == ' ' || (s[i] >= 9 && s[i] <= 13)))
        i++;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    while (i < n && s[i] >= '0' && s[i] <= '9')
        v = (uint16_t)(v * 10u + (uint16_t)(s[i++] - '0'));
    return (int16_t)(neg ? (uint16_t)(0u - v) : v);
}

int16_t line_number(uint16_t n)
{
    char text[8];
    line_text(text, n < 7 ? n : 7);
    return door_number(text, n);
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

int16_t line_port(uint16_t k)
{
    uint8_t c = line_byte(3);
    line_taken(k);
    return c ? (int16_t)(c - '0') : 0;
}

static void lines_chain(const char *port_text)
{
    int16_t minutes;
    caller_info.com_port = (int16_t)((uint8_t)port_text[3] - '0');
    if (caller_info.com_port == 0)
        strcpy(caller_info.connect_speed, "Local");
    memcpy(&minutes, port_text + 6, 2);
    caller_info.minutes_granted = minutes;
    local_display = 1;
    caller_info.drop_kind = none;
}

static void run_branch(void)
{
    switch (caller_info.drop_kind) {
    case door_sys: door_lines_doorsys(); break;
    case callinfo_bbs: door_lines_callinfo(); break;
    case dorinfo_def: door_lines_dorinfo(); break;
    case generic_sys: door_lines_generic(); break;
    default: break;
    }
}

int16_t door_read_lines(const char *path)
{
    uint8_t *buf = 0;
    int16_t h = -1;
    char now[9];

    if (chain_mode) {
        lines_chain(path);
    } else {
        int32_t size;
        int16_t got;
        h = pc_dos_open(path, PC_READ | PC_DENY_NONE);
        if (h < 0)
            return 1;
        size = pc_dos_length(h);
        if (size < 0) {
            pc_dos_close(h);
            return 2;
        }
        if (size > LINE_FILE_MAX)
            size = LINE_FILE_MAX;     /* the fields all lie well inside this */
        buf = (uint8_t *)malloc((uint16_t)size + 2);
        if (!buf) {
            pc_dos_close(h);
            return 9;
        }
        got = size ? pc_dos_read(h, buf, (uint16_t)size) : 0;
        if (got <= 0) {         /* an empty drop file says nothing: unreadable */
            pc_dos_close(h);
            free(buf);
            return 2;
        }
        line_start(buf, (uint16_t)got);
        local_display = 1;
        caller_info.pcboard_old_layout = 0;
        run_branch();
    }

    door_time_text(now);
    memcpy(caller_info.start_time, now, 9);
    memcpy(caller_info.logon_time, now, 5);
    caller_info.logon_time[5] = 0;
    if (!chain_mode) {
        pc_dos_close(h);
        free(buf);
        line_start(0, 0);
    }
    caller_info.drop_image = 0;   /* line-based: nothing to write back */
    return 0;
}
