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

void door_lines_callinfo(void)
{
    struct caller_record *c = &caller_info;

    line_text(c->user_name, 25);                        /* 1 */
    uint8_t code = line_char();                         /* 2: speed code */
    if (code >= '0' && code <= '5')
        strcpy(c->connect_speed, callinfo_speeds[code - '0']);
    else
        c->connect_speed[0] = 0;                        /* no such speed */
    if (code == '5')
        c->com_port = 0;
    line_text(c->city, 24);                             /* 3 */
    line_text(c->security_text, 5);                     /* 4 */
    c->security_level = (uint8_t)door_number(c->security_text, 5);
    c->minutes_granted = line_number(5);                /* 5 */
    colour_flag = ((uint8_t)(line_byte(0) - 'M') >> 1) & 1;  /* 6: COLOR or MONO */
    ansi_flag |= colour_flag;
    line_skip();
    line_skip();                                        /* 7: password */
    c->record_number = line_number(5);                  /* 8 */
    skip_lines(18);                                     /* 9-26 */
    line_char();                                        /* 27 */
    line_skip();                                        /* 28 */
    if (line_byte(0) == 'L')                            /* 29: local flag */
        strcpy(c->connect_speed, "Local");
    line_skip();
    c->com_port = line_port(4);                         /* 30: COM1 */
    line_skip();                                        /* 31 */
    line_text(c->dte_speed, 5);                         /* 32 */
    line_skip();                                        /* 33 */
    c->error_corrected = line_flag();                   /* 34 */
    skip_lines(2);                                      /* 35, 36 */
    line_text(c->node_text, 3);                         /* 37 */
}
