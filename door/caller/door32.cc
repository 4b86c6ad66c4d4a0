/* door32.cc -- DOOR32.SYS: eleven lines, the caller's line an open handle. */
#include <stdio.h>
#include <string.h>
#include "door/door.h"
#include "door/caller/lines.h"
#include "pc/pc.h"

enum comm_types { comm_local, comm_serial, comm_telnet };

static int16_t comm_type;       /* line 1 */
static int16_t line_handle;     /* line 2, held at 32767 */
static char handle_text[8];     /* the same as the file writes it, for the sysop */

/* A line that is a whole unsigned number, blanks around it allowed:
 * 1 and its value (held at 32767), else 0. */
static int16_t whole_number(int16_t *value)
{
    uint16_t len = line_length(), i = 0, digits = 0;
    int32_t v = 0;
    while (i < len && line_byte(i) == ' ')
        i++;
    for (; i < len && line_byte(i) >= '0' && line_byte(i) <= '9'; i++, digits++)
        if (v <= 32767)
            v = v * 10 + (line_byte(i) - '0');
    while (i < len && line_byte(i) == ' ')
        i++;
    line_next();
    if (!digits || i < len)
        return 0;
    *value = v > 32767 ? (int16_t)32767 : (int16_t)v;
    return 1;
}

/* All eleven lines are there (the last one may lack its line end). */
static int16_t eleven_lines(void)
{
    for (int16_t n = 1; n < 11; n++)
        line_next();
    int16_t there = drop_lines.pos < drop_lines.size;
    drop_lines.pos = 0;
    return there;
}

int16_t door_lines_door32(void)
{
    struct caller_record *c = &caller_info;
    int16_t emulation;

    if (!eleven_lines() || !whole_number(&comm_type) || comm_type > comm_telnet)
        return door_err_drop_read;                      /* 1: 0 local, 1 serial, 2 telnet */
    uint16_t at = drop_lines.pos;                       /* 2: the handle */
    line_text(handle_text, 7);
    drop_lines.pos = at;
    if (comm_type == comm_local)
        line_skip();
    else if (!whole_number(&line_handle))
        return door_err_drop_read;
    if (comm_type == comm_local) {                      /* 3: the bit rate */
        line_skip();
        strcpy(c->connect_speed, "Local");
        c->com_port = 0;
    } else {
        line_speed(c->connect_speed);
        strcpy(c->dte_speed, c->connect_speed);
        c->com_port = 1;
    }
    line_skip();                                        /* 4: the BBS's name */
    c->record_number = line_number(5);                  /* 5 */
    line_text(c->user_name, 25);                        /* 6: the real name */
    line_skip();                                        /* 7: the alias */
    line_text(c->security_text, 5);                     /* 8 */
    c->security_level = (uint8_t)door_number(c->security_text, 5);
    c->minutes_granted = line_minutes(5);               /* 9 */
    if (!whole_number(&emulation) || emulation > 4)
        return door_err_drop_read;                      /* 10: ASCII, ANSI, AVATAR, RIP, the most */
    colour_flag = emulation != 0;                       /* every one but ASCII takes ANSI colour */
    ansi_flag |= colour_flag;
    line_text(c->node_text, 3);                         /* 11 */
    return 0;
}

int16_t door32_wire(void)
{
    if (caller_info.drop_kind != door32_sys || comm_type == comm_local)
        return 0;
    if (pc_com_inherit(1, line_handle, comm_type == comm_telnet) == 0)
        return 0;
    snprintf(door_port_problem, sizeof door_port_problem,
             "DOOR32.SYS: the caller's handle %s is no open socket, pipe or terminal",
             handle_text);
    return door_err_no_uart;
}
