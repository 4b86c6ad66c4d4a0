/* doorsys.cc -- DOOR.SYS, line by line. */
#include <string.h>
#include "door/door.h"
#include "door/caller/lines.h"

// Walks the loaded DOOR.SYS text from top to bottom, storing the wanted fields in caller_info and
// the global display flags. Each read moves the shared position in drop_lines, so every unused
// line must still be passed over, and line_start must have run first. Files of 31 or 35 lines end
// the walk early with success.
static void skip_lines(int16_t n)
{
    while (n-- > 0)
        line_skip();
}

int16_t door_lines_doorsys(void)
{
    struct caller_record *c = &caller_info;
    uint8_t second;

    if (!line_is_port())
        return door_err_drop_read;  /* another kind of file under this name, or a damaged one */
    c->com_port = line_port(5);                         /* 1: COM1: */
    if (c->com_port == 0) {                             /* 2: connect speed */
        line_skip();
        strcpy(c->connect_speed, "Local");
    } else {
        line_speed(c->connect_speed);
    }
    line_char();                                        /* 3: parity */
    line_text(c->node_text, 3);                         /* 4 */
    line_speed(c->dte_speed);                           /* 5 */
    local_display = line_flag();                        /* 6 */
    printer_flag = line_flag();                         /* 7 */
    page_bell = line_flag();                            /* 8 */
    caller_alarm = line_flag();                         /* 9 */
    line_text(c->user_name, 25);                        /* 10 */
    line_text(c->city, 24);                             /* 11 */
    skip_lines(3);                                      /* 12-14: phones, password */
    line_text(c->security_text, 5);                     /* 15 */
    // Only the low eight bits are kept: "300" is stored as 44, while security_text holds the
    // digits as written.
    c->security_level = (uint8_t)door_number(c->security_text, 5);
    skip_lines(3);                                      /* 16-18 */
    c->minutes_granted = line_minutes(5);               /* 19 */
    second = line_byte(1);                              /* 20: GR, NG, 7E */
    // 'R' is 82, even; the 'G' of NG (71) and the 'E' of 7E (69) are odd. A line under two
    // characters gives 0 and no colour.
    colour_flag = second && (second & 1) == 0;          /* even: GR */
    ansi_flag |= colour_flag;
    line_taken(2);
    skip_lines(5);                                      /* 21-25 */
    c->record_number = line_number(5);                  /* 26 */
    skip_lines(5);                                      /* 27-31 */
    // Counts line ends, so a last line without one is not included.
    if (drop_lines.lines == 31)
        return 0;
    skip_lines(4);                                      /* 32-35 */
    if (drop_lines.lines == 35)
        return 0;
    line_skip();                                        /* 36: alias */
    line_text(c->event_time, 5);                        /* 37 */
    c->error_corrected = line_flag();                   /* 38 */
    c->ansi_capable = line_flag();                      /* 39 */
    ansi_flag |= c->ansi_capable;
    // Called only to move past the line.
    line_flag();                                        /* 40: record locking */
    line_skip();                                        /* 41: default colour */
    c->time_credit = line_minutes(5);                   /* 42 */
    return 0;
}
