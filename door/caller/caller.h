/* caller.h -- time accounting and the end of the call, inside the door layer. */
#ifndef DOOR_CALLER_CALLER_H
#define DOOR_CALLER_CALLER_H

#include <stdint.h>

void door_start_clock(void);
int16_t door_clock_minutes(const char *hhmm);
int16_t door_minutes_used(void);
int16_t door_minutes_left(void);
int16_t door_minutes_to_event(void);
void door_event_cut(void);
void door_old_layout_time(void);
void door_check_time(void);
void door_put_word(uint16_t value, uint16_t offset);
void door_time_warning(void);
void door_show_exit_text(int16_t both_sides);

#endif
