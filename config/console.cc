/* console.cc -- ELDCFG's text layer: colour codes to ANSI on standard output, keys, entries.
 * On a console without an ANSI driver the same picture is drawn by the BIOS.
 * outstr, prt, pl, nl and the rest carry the names of the module's writer
 * (game/text.cc) but are ELDCFG's own: no door and no line count, so nothing
 * pauses by itself; only colour codes act, and code 1 resets bold. */
#include <string.h>

#include "config/eldcfg.h"
#include "pc/pc.h"

#define ESC "\x1b"

int16_t change_color;

static const char *const colours[16] = {
    ESC "[1;32m", ESC "[0;34m", ESC "[0;32m", ESC "[0;36m",
    ESC "[0;31m", ESC "[0;35m", ESC "[0;33m", ESC "[0;37m",
    ESC "[1;30m", ESC "[1;34m", 0,            ESC "[1;36m",
    ESC "[1;31m", ESC "[1;35m", ESC "[1;33m", ESC "[1;37m",
};

/* The attribute each sequence leaves in an ANSI driver that starts from
 * light grey on black: every one resets or sets bold before its colour. */
static const uint8_t attrs[16] = {
    0x0A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    0x08, 0x09, 0x00, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
};

static int16_t drawn = -1;      /* 1: the console, and no driver reads ANSI there */
static uint8_t attr = 0x07;

static int16_t by_bios(void)
{
    if (drawn < 0)
        drawn = pc_dos_is_console(1) && !pc_ansi_driver();
    return drawn;
}

/* One character on the screen, as an ANSI driver draws it: control
 * characters by teletype, the rest in the current attribute. */
static void screen_putc(uint8_t c)
{
    if (c == 7 || c == 8 || c == 10 || c == 13) {
        pc_video_teletype(c);
        return;
    }
    uint8_t row, col;
    pc_video_write(c, attr, 1);
    pc_video_get_cursor(&row, &col);
    if (col < 79) {
        pc_video_set_cursor(row, (uint8_t)(col + 1));
    } else {
        pc_video_teletype('\r');
        pc_video_teletype('\n');
    }
}

static void put_raw(char c)
{
    if (by_bios())
        screen_putc((uint8_t)c);
    else
        pc_dos_write(1, &c, 1);
}

void ansic(int16_t n)
{
    if (n < 0 || n > 15 || !colours[n])
        return;
    if (by_bios()) {
        attr = attrs[n];
        return;
    }
    for (const char *p = colours[n]; *p; p++)
        put_raw(*p);
}

void outchr(char c)
{
    if (change_color) {
        change_color = 0;
        if (c >= '0' && c <= '9') {
            ansic(c - '0');
        } else {
            static const char bright[] = "!@#$%";      /* colours 11 to 15 */
            const char *p = c ? strchr(bright, c) : 0;
            if (p)
                ansic((int16_t)(11 + (p - bright)));
        }
        return;
    }
    if (c == '`') {
        change_color = 1;
        return;
    }
    put_raw(c);
}

void outstr(const char *s)
{
    while (*s)
        outchr(*s++);
}

void prt(const char *s)
{
    outstr(s);
}

void pl(const char *s)
{
    outstr(s);
    nl();
}

void nl(void)
{
    outstr("\r\n");
}

void backspace(void)
{
    outstr("\b \b");
}

void reset_colors(void)
{
    if (by_bios())
        attr = 0x07;
    else
        outstr(ESC "[0m");
}

void clear_screen(void)
{
    pc_video_scroll_up(0, 0x07, 0, 0, 24, 79);
    pc_video_set_cursor(0, 0);
}

/* DOS hands a function or cursor key over as 0 and its scan code. */
static uint8_t read_key(uint8_t *extended)
{
    uint8_t c = pc_dos_getch();
    *extended = 0;
    if (c == 0) {
        pc_dos_getch();
        *extended = 1;
    }
    return c;
}

char getkey(void)
{
    for (;;) {
        uint8_t ext;
        uint8_t c = read_key(&ext);
        if (!ext)               /* function and cursor keys mean nothing here */
            return (char)c;
    }
}

char upcase(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

void pausescr(void)
{
    uint8_t ext;
    ansic(2);
    outstr("<MoRE>");
    read_key(&ext);             /* any key, a function key too */
    for (int i = 0; i < 6; i++)
        backspace();
}

char onek(const char *keys)
{
    char c;
    do
        c = upcase(getkey());
    while (c == 0 || !strchr(keys, c));
    put_raw(c);
    nl();
    return c;
}

void input1(char *t, int16_t m, int16_t keep_case, int16_t line_end)
{
    int16_t n = 0;
    for (;;) {
        uint8_t c = (uint8_t)getkey();
        if (c > 31) {
            if (n < m) {
                char ch = keep_case ? (char)c : upcase((char)c);
                t[n++] = ch;
                put_raw(ch);
            }
        } else if (c == 8) {
            if (n > 0) {
                n--;
                backspace();
            }
        } else if (c == 13 || c == 14) {
            t[n] = 0;
            if (line_end)
                nl();
            return;
        } else if (c == 24) {
            while (n > 0) {
                n--;
                backspace();
            }
        }
    }
}

void input(char *t, int16_t m)
{
    input1(t, m, 0, 1);
}

void inputl(char *t, int16_t m)
{
    input1(t, m, 1, 1);
}

void example(const char *s)
{
    uint16_t n = (uint16_t)strlen(s);
    char one[2] = {0, 0};
    for (uint16_t i = 0; i <= n; i++) {
        pc_delay_ms(60);
        one[0] = s[i];
        outstr(one);
    }
    pc_delay_ms(1000);
    for (uint16_t i = 0; i < n; i++)
        backspace();
}
