/* nodefiles.cc -- LORD's node files: INFO.<node> for the player, chain.txt for the caller. */
#include "game/game.h"

#include <stdlib.h>
#include <string.h>

#include "config/shared/files.h"
#include "door/door.h"
#include "pc/pc.h"

#define CR 13
#define LF 10
#define CTRL_Z 26
#define CHAIN_FILE "chain.txt"
#define CHAIN_BUF 2048
#define CHAIN_LINES 30

struct player_record player_info;
char port_text[8];

static void copy_cut(char *dst, const char *src, uint16_t n)
{
    strncpy(dst, src, n);
    dst[n] = 0;
}

int16_t read_info_file(const char *name)
{
    static struct line_table t;

    if (!exist(name)) {
        local_say("INFO.<NODE> Files Doesn't Exist!\n");
        exit(1);
    }
    int16_t r = read_line_table(name, &t);
    if (r < 0)
        return r;
    player_info.player_number = (int16_t)atoi(table_line(&t, 1));
    player_info.graphics_level = (int16_t)atoi(table_line(&t, 2));
    copy_cut(player_info.player_name, table_line(&t, 6), PLAYER_NAME_MAX);
    return 0;
}

int16_t split_lines(char *buf, uint16_t count, char **table, uint16_t size)
{
    uint16_t r = 0, w = 0, start = 0, n = 0;
    while (r < count && n < size) {
        uint8_t c = (uint8_t)buf[r];
        if (c == CR || c == CTRL_Z) {
            if (r + 1 < count && buf[r + 1] == LF) {
                buf[w++] = 0;
                table[n++] = buf + start;
                start = w;
                r += 2;
            } else {
                r++;            /* a lone CR or Ctrl-Z is dropped */
            }
        } else if (c == 0) {
            start = w;          /* the line starts again after a NUL */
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
        return 9;

    int16_t h = pc_dos_open(CHAIN_FILE, PC_READ | PC_DENY_NONE);
    if (h < 0) {
        free(buf);
        return 1;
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
        return 1;
    }

    int16_t lines = split_lines(buf, got, table, CHAIN_LINES);
    caller_info.record_number = (int16_t)atoi(chain_line(table, lines, 1));
    copy_cut(caller_info.user_name, chain_line(table, lines, 3), 25);
    copy_cut(caller_info.security_text, chain_line(table, lines, 11), 4);
    caller_info.security_level = (uint8_t)atoi(chain_line(table, lines, 11));
    colour_flag = (int16_t)atoi(chain_line(table, lines, 14));
    if (colour_flag)
        door_set_ansi(colour_flag);
    int16_t remote = (int16_t)atoi(chain_line(table, lines, 15));
    int16_t minutes = (int16_t)(atoi(chain_line(table, lines, 16)) / 60);
    copy_cut(caller_info.connect_speed, chain_line(table, lines, 20), 5);
    copy_cut(caller_info.dte_speed, chain_line(table, lines, 20), 5);
    char digit = '0';
    if (remote && chain_line(table, lines, 21)[0])  /* an empty line keeps the call local */
        digit = chain_line(table, lines, 21)[0];
    strcpy(caller_info.node_text, "0");

    memset(port_text, 0, sizeof port_text);
    memcpy(port_text, "COM0:", 5);
    port_text[3] = digit;
    memcpy(port_text + 6, &minutes, 2);
    free(buf);
    return 0;
}
