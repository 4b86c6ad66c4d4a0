/* output.cc -- one path for all output: the caller, the local screen, colours. */
#include <string.h>
#include "door/door.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/pc.h"

volatile int16_t local_display;
volatile int16_t remote_off;
volatile int16_t ansi_flag;
volatile int16_t colour_flag;
volatile int16_t call_ending;
volatile int16_t exit_reason;

uint8_t text_attr;
volatile uint8_t window_bottom = 22;
uint8_t window_top, window_left, window_right = 79;
uint8_t last_clamped_row;

const char *const ansi_colours[17] = {
    "\x1b[0m", "\x1b[34;40m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m",
    "\x1b[0;35m", "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m",
    "\x1b[1;32m", "\x1b[1;36m", "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m",
    "\x1b[1;37m", "\x1b[0;30;47m",
};

void door_remote_puts(const char *s)
{
    if (!remote_off)
        com_puts(s);
}

void door_local_putc(uint8_t c)
{
    if (c < 32) {
        pc_video_teletype(c);
        return;
    }
    pc_video_write(c, text_attr, 1);
    door_advance_cursor();
}

/* As door_local_putc for each character, but a run of printable ones is
 * one BIOS write along the row that leaves the cursor after it.  The last
 * column and a cursor below the window go one by one, as
 * door_advance_cursor and the screen guard move the cursor there. */
void door_local_text(const char *s, uint16_t n)
{
    const char *end = s + n;
    while (s < end) {
        uint8_t row, col;
        const char *p = s;
        if ((uint8_t)*s < 32) {
            door_local_putc((uint8_t)*s++);
            continue;
        }
        pc_video_get_cursor(&row, &col);
        if (row > window_bottom || col >= 79) {
            door_local_putc((uint8_t)*s++);
            continue;
        }
        while (p < end && (uint8_t)*p >= 32 && p - s < 79 - col)
            p++;
        pc_video_write_text(row, col, s, (uint16_t)(p - s), text_attr);
        s = p;
    }
}

void door_local_write(const char *s)
{
    door_local_text(s, (uint16_t)strlen(s));
}

void door_local_puts(const char *s)
{
    if (local_display)
        door_local_write(s);
}

/* The local screen is cleared by the BIOS through the screen guard, so the
 * status lines stay whatever console driver (or none) DOS has. */
static void local_clear(void)
{
    pc_video_scroll_up(0, 7, 0, 0, 24, 79);
    pc_video_set_cursor(0, 0);
}

static int16_t ansi_console = -1;      /* an ANSI driver reads DOS console output */

/* A control text on the local screen: through DOS for an ANSI driver; on a
 * console without one, what it does is drawn here, since its codes would
 * show as text.  A colour sequence is already the local attribute
 * (text_attr), a clear screen is the BIOS's, other sequences do nothing
 * locally, and a plain control character is the BIOS teletype's. */
void door_local_ctrl(const char *s)
{
    if (ansi_console < 0)
        ansi_console = pc_ansi_driver();
    if (ansi_console) {
        while (*s)
            pc_dos_putc((uint8_t)*s++);
        return;
    }
    while (*s) {
        if (*s != 0x1b) {
            pc_video_teletype((uint8_t)*s++);
            continue;
        }
        const char *p = ++s;
        if (*p == '[')
            p++;
        while (*p && ((*p >= '0' && *p <= '9') || *p == ';'))
            p++;
        if (*p == 'J' && p - s == 2 && s[1] == '2')
            local_clear();
        s = *p ? p + 1 : p;
    }
}

void door_puts(const char *s)
{
    if (local_display)
        door_local_puts(s);
    door_remote_puts(s);
}

void door_putc(uint8_t c)
{
    if (local_display)
        door_local_putc(c);
    com_putc(c);
}

void door_write(const char *s, uint16_t n)
{
    if (local_display)
        door_local_text(s, n);
    com_write(s, n);
}

void door_put_ctrl(const char *s)
{
    if (local_display)
        door_local_ctrl(s);
    door_remote_puts(s);
}

void door_newline(void)
{
    door_puts("\r\n");
}

void door_colour(int16_t n)
{
    if (!(colour_flag & 1) || n < 0 || n > 16)
        n = 7;
    text_attr = (uint8_t)n;
    if (colour_flag)
        door_put_ctrl(ansi_colours[n]);
}

void door_set_ansi(int16_t on)
{
    ansi_flag = on;
}

void door_cls(void)
{
    if (call_ending)
        return;
    if (ansi_flag) {
        if (local_display)
            local_clear();
        /* ANSI.SYS homes the cursor on 2J; a VT100 (telnet in an xterm) does not */
        door_remote_puts("\x1b[2J\x1b[H");
    } else {
        door_remote_puts("\f");
        local_clear();
    }
}

void door_set_attr(uint8_t a)
{
    text_attr = a;
}

uint8_t door_get_attr(void)
{
    return text_attr;
}

void door_advance_cursor(void)
{
    uint8_t row, col;
    pc_video_get_cursor(&row, &col);
    if (col + 1 <= 79) {
        pc_video_set_cursor(row, (uint8_t)(col + 1));
    } else if (status_busy) {
        pc_video_set_cursor(24, 0);
    } else {
        pc_video_teletype('\r');
        pc_video_teletype('\n');
    }
}

void door_window_full(void)
{
    pc_cli();
    window_bottom = 24;
    pc_sti();
    pc_video_set_cursor(22, 0);
}

void door_window_status(void)
{
    uint8_t row, col;
    pc_video_get_cursor(&row, &col);
    if (row >= 23) {
        row = 22;
        pc_video_set_cursor(row, col);
    }
    pc_cli();
    window_bottom = row;
    pc_sti();
}

int16_t door_cursor_row(void)
{
    uint8_t row, col;
    pc_video_get_cursor(&row, &col);
    return (int16_t)(row + 1);
}

int16_t door_cursor_col(void)
{
    uint8_t row, col;
    pc_video_get_cursor(&row, &col);
    return (int16_t)(col + 1);
}

void door_scroll_window(void)
{
    pc_video_scroll_up(1, 7, window_top, window_left, window_bottom, window_right);
}
