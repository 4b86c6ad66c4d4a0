/* starterr.cc -- the door layer's start-up codes as a program's entry prints them. */
#include "game/game.h"

#include "door/door.h"

static const char *const start_errors[door_err_no_memory] = {    /* by code, from 1 */
    "Error opening system file -> ",
    "Error reading system file -> ",
    "Unknown BBS file type -> ",
    "Error opening users file -> ",
    "Invalid User Record in ->",
    "Error reading user record -> ",
    "Port syntax error: USAGE: PORT:AAAA:X AAAA=COMBASE X=IRQ",
    "Fossil driver / DigiBoard driver not installed",
    "Unable to allocate memory",
};

void say_start_error(int16_t r)
{
    if (r >= door_err_drop_open && r <= door_err_no_memory)
        local_say(start_errors[r - door_err_drop_open]);
    if (r == door_err_no_uart) {        /* the door layer names the port itself */
        local_say(door_port_problem);
        local_say("\n");
    }
}
