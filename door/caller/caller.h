/* caller.h -- time accounting and the end of the call, inside the door layer. */
#ifndef DOOR_CALLER_CALLER_H
#define DOOR_CALLER_CALLER_H

#include <stdint.h>
#include "door/priv.h"

DOOR_PRIV void door_start_clock(void);
DOOR_PRIV int16_t door_clock_minutes(const char *hhmm);
DOOR_PRIV int16_t door_minutes_used(void);
DOOR_PRIV int16_t door_minutes_to_event(void);
DOOR_PRIV void door_event_cut(void);
DOOR_PRIV void door_old_layout_time(void);
DOOR_PRIV void door_check_time(void);
DOOR_PRIV void door_put_word(uint16_t value, uint16_t offset);
DOOR_PRIV void door_time_warning(void);
DOOR_PRIV void door_show_exit_text(int16_t both_sides);

#endif
