/* dorinfo.cc -- DORINFO<n>.DEF, line by line; the node comes from its name. */
#include <string.h>
#include "door/door.h"
#include "door/caller/lines.h"

/* A first and a last name on two lines, read as one field of 25: the
 * first line's end becomes a blank.  A first line of 25 characters or
 * more is not joined: its first 24 and a blank, and the second line is
 * left for the next field. */
static void joined_name(char *dst)
{
    uint16_t len = line_length(), n = 0;
    if (len >= 25) {
        for (; n < 24; n++)
            dst[n] = (char)line_byte(n);
        dst[n++] = ' ';
        line_next();
    } else {
        for (; n < len; n++)
            dst[n] = (char)line_byte(n);
        dst[n++] = ' ';
        line_next();
        uint16_t more = line_length();
        for (uint16_t i = 0; i < more && n < 25; i++)
            dst[n++] = (char)line_byte(i);
        line_next();
    }
    dst[n] = 0;
    door_clean_text(dst);
}

void door_lines_dorinfo(void)
{
    struct caller_record *c = &caller_info;
    char sysop[26];

    line_skip();                                        /* 1: BBS name */
    joined_name(sysop);                                 /* 2, 3: sysop's name */
    c->com_port = line_port(4);                         /* 4: COM1 */
    if (c->com_port == 0) {                             /* 5: 2400 BAUD,N,8,1 */
        line_skip();
        strcpy(c->connect_speed, "Local");
    } else {
        line_speed(c->connect_speed);
    }
    line_skip();                                        /* 6: networked */
    joined_name(c->user_name);                          /* 7, 8 */
    line_text(c->city, 24);                             /* 9 */
    int16_t g = line_number(5);                         /* 10: graphics 0-3 */
    c->ansi_capable |= g & 1;
    colour_flag = (g >> 1) & 1;
    ansi_flag |= (g & 1) | colour_flag;
    line_text(c->security_text, 5);                     /* 11 */
    c->security_level = (uint8_t)door_number(c->security_text, 5);
    c->minutes_granted = line_minutes(5);               /* 12 */
}
