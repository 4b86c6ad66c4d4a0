/* callinfo.cc -- CALLINFO.BBS, line by line. */
#include <string.h>
#include "door/door.h"
#include "door/caller/lines.h"

static const char *const callinfo_speeds[6] = { "2400", "300", "1200", "9600", "19200", "Local" };

static void skip_lines(int16_t n)
{
    while (n-- > 0)
        line_skip();
}

/* Line 2 written as the speed itself ("57600") instead of a one-digit code. */
static int16_t speed_written_out(void)
{
    uint16_t len = line_length();
    if (len < 2)
        return 0;
    for (uint16_t i = 0; i < len; i++)
        if (line_byte(i) < '0' || line_byte(i) > '9')
            return 0;
    return 1;
}

/* Line 27 as a lone character ("8" where "8N1" is due) leaves nothing of
 * it for line 28, and the file goes on with the local flag at once: the
 * port text then stands one line early, and the line where the table
 * looks for the port is no port. */
static int16_t line28_missing(void)
{
    struct line_reader at = drop_lines;
    int16_t missing = 0;
    if (line_length() == 1) {
        line_next();                    /* 28, which would be the local flag */
        line_next();
        if (line_is_port()) {
            line_next();
            missing = !line_is_port();
        }
    }
    drop_lines = at;
    return missing;
}

void door_lines_callinfo(void)
{
    struct caller_record *c = &caller_info;
    uint8_t code = 0;

    line_text(c->user_name, 25);                        /* 1 */
    if (speed_written_out()) {                          /* 2: speed code */
        line_speed(c->connect_speed);
    } else {
        code = line_char();
        if (code >= '0' && code <= '5')
            strcpy(c->connect_speed, callinfo_speeds[code - '0']);
        else
            c->connect_speed[0] = 0;                    /* no such code: see line 32 */
        if (code == '5')
            c->com_port = 0;
    }
    line_text(c->city, 24);                             /* 3 */
    line_text(c->security_text, 5);                     /* 4 */
    c->security_level = (uint8_t)door_number(c->security_text, 5);
    c->minutes_granted = line_minutes(5);               /* 5 */
    colour_flag = ((uint8_t)(line_byte(0) - 'M') >> 1) & 1;  /* 6: COLOR or MONO */
    ansi_flag |= colour_flag;
    line_skip();
    line_skip();                                        /* 7: password */
    c->record_number = line_number(5);                  /* 8 */
    skip_lines(18);                                     /* 9-26 */
    int16_t short27 = line28_missing();
    line_char();                                        /* 27 */
    if (!short27)
        line_skip();                                    /* 28 */
    if (line_byte(0) == 'L')                            /* 29: local flag */
        strcpy(c->connect_speed, "Local");
    line_skip();
    c->com_port = line_port(4);                         /* 30: COM1 */
    line_skip();                                        /* 31 */
    line_speed(c->dte_speed);                           /* 32 */
    if (!c->connect_speed[0] && code)
        strcpy(c->connect_speed, c->dte_speed);         /* an unknown code: the port's speed */
    line_skip();                                        /* 33 */
    c->error_corrected = line_flag();                   /* 34 */
    skip_lines(2);                                      /* 35, 36 */
    line_text(c->node_text, 3);                         /* 37 */
}
