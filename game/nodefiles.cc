/* nodefiles.cc -- LORD's node files: INFO.<node> for the player, chain.txt for the caller. */
#include "game/game.h"

#include <stdlib.h>
#include <string.h>

#include "files/files.h"
#include "door/door.h"
#include "pc/pc.h"

#define CR 13
#define LF 10
#define CTRL_Z 26
#define CHAIN_FILE "chain.txt"
#define CHAIN_BUF 2048
#define CHAIN_LINES 30

struct player_record player_info;
struct door_chain_port port_text;

static void copy_cut(char *dst, const char *src, uint16_t n)
{
    strncpy(dst, src, n);
    dst[n] = 0;
}

/* A text field of a node file, safe to show on either screen. */
static void copy_field(char *dst, const char *src, uint16_t n)
{
    copy_cut(dst, src, n);
    door_clean_text(dst);
}

/* Seconds left, a fraction allowed, as whole minutes toward zero; a count
 * beyond 16 bits of minutes is held at the limit instead of wrapping. */
static int16_t chain_minutes(const char *s)
{
    uint32_t sec = 0;
    int16_t neg = 0;
    while (*s == ' ' || *s == '\t')
        s++;
    if (*s == '+' || *s == '-')
        neg = *s++ == '-';
    for (; *s >= '0' && *s <= '9'; s++)
        if (sec < 32768u * 60u)
            sec = sec * 10u + (uint32_t)(*s - '0');
    uint32_t min = sec / 60u;
    if (neg)
        return min >= 32768u ? (int16_t)-32768 : (int16_t)(0 - (int32_t)min);
    return min > 32767u ? (int16_t)32767 : (int16_t)min;
}

/* Line 1 of INFO.<node>: leading blanks, then the digits up to the first
 * other character; 0 when that is no player number from 1 to 32767. */
static int16_t info_number(const char *s)
{
    uint16_t v = 0;
    while (*s == ' ' || *s == '\t')
        s++;
    for (; *s >= '0' && *s <= '9'; s++) {
        if (v > 3276 || (v == 3276 && *s > '7'))
            return 0;
        v = (uint16_t)(v * 10u + (uint16_t)(*s - '0'));
    }
    return (int16_t)v;
}


const char *load_info_file(const char *name)
{
    static struct line_table t;

    if (!exist(name))
        return "INFO.<NODE> Files Doesn't Exist!\n";
    /* A player of no number would take another's mail (MAIL0.DAT,
     * MAIL-5.DAT): no visit then. */
    if (read_line_table(name, &t) < 0)
        return "INFO.<NODE> File cannot be read!\n";
    player_info.player_number = info_number(table_line(&t, 1));
    if (player_info.player_number == 0)
        return "INFO.<NODE> File names no player: line 1 is no number from 1 to 32767!\n";
    player_info.graphics_level = (int16_t)atoi(table_line(&t, 2));
    copy_field(player_info.player_name, table_line(&t, 6), PLAYER_NAME_MAX);
    return 0;
}

int16_t read_info_file(const char *name)
{
    const char *fault = load_info_file(name);
    if (fault) {
        local_say(fault);
        exit(1);
    }
    return 0;
}

int16_t split_lines(char *buf, uint16_t count, char **table, uint16_t size)
{
    uint16_t r = 0, w = 0, start = 0, n = 0;
    while (r < count && n < size) {
        uint8_t c = (uint8_t)buf[r];
        uint16_t end = 0;           /* bytes of a line end at r */
        if (c == LF)
            end = 1;                /* a lone LF ends a line as CR LF does */
        else if ((c == CR || c == CTRL_Z) && r + 1 < count && buf[r + 1] == LF)
            end = 2;
        if (end) {
            buf[w++] = 0;
            table[n++] = buf + start;
            start = w;
            r = (uint16_t)(r + end);
        } else if (c == CR || c == CTRL_Z) {
            r++;                    /* a lone CR or Ctrl-Z is dropped */
        } else if (c == 0) {
            start = w;              /* the line starts again after a NUL */
            r++;
        } else {
            buf[w++] = (char)c;
            r++;
        }
    }
    return (int16_t)n;
}

static const char *chain_line(char **table, int16_t lines, int16_t n)
{
    return n <= lines ? table[n - 1] : "";
}

int16_t read_chain_file(void)
{
    char *table[CHAIN_LINES];
    char *buf = (char *)malloc(CHAIN_BUF);
    if (!buf)
        return door_err_no_memory;

    int16_t h = pc_dos_open(CHAIN_FILE, PC_READ | PC_DENY_NONE);
    if (h < 0) {
        free(buf);
        return door_err_drop_open;
    }
    uint16_t got = 0;
    for (;;) {
        int16_t r = pc_dos_read(h, buf + got, (uint16_t)(CHAIN_BUF - got));
        if (r <= 0)
            break;
        got += (uint16_t)r;
        if (got >= CHAIN_BUF)
            break;
    }
    pc_dos_close(h);
    if (got == 0) {
        free(buf);
        return door_err_drop_open;
    }

    int16_t lines = split_lines(buf, got, table, CHAIN_LINES);
    caller_info.record_number = (int16_t)atoi(chain_line(table, lines, 1));
    copy_field(caller_info.user_name, chain_line(table, lines, 3), 25);
    copy_field(caller_info.security_text, chain_line(table, lines, 11), 4);
    caller_info.security_level = (uint8_t)atoi(chain_line(table, lines, 11));
    colour_flag = (int16_t)atoi(chain_line(table, lines, 14));
    if (colour_flag)
        door_set_ansi(colour_flag);
    int16_t remote = (int16_t)atoi(chain_line(table, lines, 15));
    int16_t minutes = chain_minutes(chain_line(table, lines, 16));
    copy_field(caller_info.connect_speed, chain_line(table, lines, 20), 6);
    copy_field(caller_info.dte_speed, chain_line(table, lines, 20), 6);
    char digit = '0';
    if (remote && chain_line(table, lines, 21)[0])  /* an empty line keeps the call local */
        digit = chain_line(table, lines, 21)[0];
    strcpy(caller_info.node_text, "0");

    memset(&port_text, 0, sizeof port_text);
    memcpy(port_text.text, "COM0:", 5);
    port_text.text[3] = digit;
    port_text.minutes = minutes;
    free(buf);
    return 0;
}
