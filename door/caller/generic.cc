/* generic.cc -- GENERIC.SYS: a port and the minutes left. */
#include <string.h>
#include "door/door.h"
#include "door/caller/lines.h"

void door_lines_generic(void)
{
    struct caller_record *c = &caller_info;

    line_skip();                                        /* 1: a name */
    c->com_port = line_port(5);                         /* 2: COM1: */
    if (c->com_port == 0)
        strcpy(c->connect_speed, "Local");
    c->minutes_granted = line_minutes(5);               /* 3 */
}
