/* console.h -- the console's one-sided output, the window and the key
 * sources, inside the door layer. */
#ifndef DOOR_CONSOLE_CONSOLE_H
#define DOOR_CONSOLE_CONSOLE_H

#include <stdint.h>
#include "door/priv.h"

DOOR_PRIV extern const char *const ansi_colours[17];

/* The local screen and its scroll window (rows and columns from 0). */
DOOR_PRIV extern uint8_t text_attr;
DOOR_PRIV extern volatile uint8_t window_bottom;
DOOR_PRIV extern uint8_t window_top, window_left, window_right;
DOOR_PRIV extern uint8_t last_clamped_row;

DOOR_PRIV void door_remote_puts(const char *s);
DOOR_PRIV void door_local_puts(const char *s);
DOOR_PRIV void door_local_putc(uint8_t c);
DOOR_PRIV void door_local_write(const char *s);   /* whatever local_display says */
DOOR_PRIV void door_local_text(const char *s, uint16_t n);
DOOR_PRIV void door_local_ctrl(const char *s);    /* through DOS, for an ANSI driver */
DOOR_PRIV void door_advance_cursor(void);
DOOR_PRIV void door_set_attr(uint8_t a);
DOOR_PRIV uint8_t door_get_attr(void);
DOOR_PRIV void door_window_full(void);
DOOR_PRIV void door_window_status(void);
DOOR_PRIV int16_t door_cursor_row(void);          /* 1-based */
DOOR_PRIV int16_t door_cursor_col(void);
DOOR_PRIV void door_scroll_window(void);          /* one line up, blank in attribute 7 */

/* Keys. */
DOOR_PRIV extern uint16_t last_key;
DOOR_PRIV uint16_t door_local_key(void);
DOOR_PRIV void door_wait_key(void);           /* an output wait's look: the sysop's keys only */
DOOR_PRIV uint8_t door_remote_getc(void);
DOOR_PRIV uint16_t door_remote_read(uint8_t *buf, uint16_t max);  /* door_remote_getc's bytes but the zeros */
DOOR_PRIV void door_idle_reset(void);

/* The timer hook's counters, for the beep and for tests. */
DOOR_PRIV extern volatile uint8_t idle_minutes, idle_seconds, clock_seconds;
DOOR_PRIV extern volatile uint8_t warn_minutes, hangup_minutes;
DOOR_PRIV extern volatile uint16_t tick_count;
DOOR_PRIV extern volatile int16_t beep_active, beep_ticks;

#endif
