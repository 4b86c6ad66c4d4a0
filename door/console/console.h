/* console.h -- the console's one-sided output, the window and the key
 * sources, inside the door layer. */
#ifndef DOOR_CONSOLE_CONSOLE_H
#define DOOR_CONSOLE_CONSOLE_H

#include <stdint.h>

extern const char *const ansi_colours[17];

/* The local screen and its scroll window (rows and columns from 0). */
extern uint8_t text_attr;
extern volatile uint8_t window_bottom;
extern uint8_t window_top, window_left, window_right;
extern uint8_t last_clamped_row;

void door_remote_puts(const char *s);
void door_local_puts(const char *s);
void door_local_putc(uint8_t c);
void door_local_write(const char *s);   /* whatever local_display says */
void door_local_text(const char *s, uint16_t n);
void door_local_ctrl(const char *s);    /* through DOS, for an ANSI driver */
void door_advance_cursor(void);
void door_set_attr(uint8_t a);
uint8_t door_get_attr(void);
void door_window_full(void);
void door_window_status(void);
int16_t door_cursor_row(void);          /* 1-based */
int16_t door_cursor_col(void);
void door_scroll_window(void);          /* one line up, blank in attribute 7 */

/* Keys. */
extern uint16_t last_key;
uint16_t door_local_key(void);
void door_wait_key(void);           /* an output wait's look: the sysop's keys only */
uint8_t door_remote_getc(void);
uint16_t door_remote_read(uint8_t *buf, uint16_t max);  /* door_remote_getc's bytes but the zeros */
void door_idle_reset(void);

/* The timer hook's counters, for the beep and for tests. */
extern volatile uint8_t idle_minutes, idle_seconds, clock_seconds;
extern volatile uint8_t warn_minutes, hangup_minutes;
extern volatile uint16_t tick_count;
extern volatile int16_t beep_active, beep_ticks;

#endif
