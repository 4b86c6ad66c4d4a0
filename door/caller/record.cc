/* record.cc -- the caller record, the door layer's options and door_open. */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include "door/door.h"
#include "door/caller/caller.h"
#include "door/caller/lines.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"

// Holds the caller record and the door layer's options, and starts a call from either a drop file
// or a chain port. Both entry points set chain_mode, fill the record through a reader and pass its
// result to one shared sequence, which settles and checks the port, opens the serial layer and
// refreshes the status display. A non-zero result from a step that reports one ends the sequence
// and goes back to the host unchanged.
struct caller_record caller_info = {
    drop_none, 0, "", "", "", 0, 0, "     ", 0, "", "", 0, 0, 0, 0, 0, 0, 0,
    "", "", 0, 0, "", "", "", 0, 0, 0,
};
int16_t chain_mode;

static const char *const own_exit_texts[DOOR_EXIT_TEXTS] = {
    "Returning to the BBS\n", "Carrier lost\n", "Keyboard timeout\n",
    "Sysop ended the visit\n", "Time expired\n", 0,
};
static const char *const own_door_texts[DOOR_TEXTS] = {
    "Screen display on", "Time adjusted for an event", 0,
    "Chat begins", "Chat ends", "Shell to DOS", "Back from DOS",
};

int16_t door_busy_out;
int16_t door_end_colour = 10;
const char *door_module_name = "";
const char *const *exit_texts = own_exit_texts;
const char *const *door_texts = own_door_texts;

static uint8_t *work_buffer;    /* held for the whole call */

static int16_t read_drop_file(char *path)
{
    // Upper-cased in place because strstr is case-sensitive; path must therefore be writable, and
    // the host sees it changed.
    for (char *p = path; *p; p++)
        *p = (char)toupper((unsigned char)*p);
    if (strstr(path, "PCBOARD")) {
        caller_info.drop_kind = pcboard_sys;
        return door_read_pcboard(path);
    }
    if (strstr(path, "CALLINFO.BBS"))
        caller_info.drop_kind = callinfo_bbs;
    else if (const char *d = strstr(path, "DORINFO")) {
        caller_info.drop_kind = dorinfo_def;
        // The character right after DORINFO is the node: DORINFO2.DEF gives "2", and a path ending
        // there gives an empty text.
        caller_info.node_text[0] = d[7];
        caller_info.node_text[1] = 0;
        door_clean_text(caller_info.node_text);
    } else if (strstr(path, "DOOR.SYS"))
        caller_info.drop_kind = door_sys;
    else if (strstr(path, "GENERIC.SYS"))
        caller_info.drop_kind = generic_sys;
    else if (strstr(path, "DOOR32.SYS"))
        caller_info.drop_kind = door32_sys;
    else
        return door_err_drop_kind;
    return door_read_lines(path);
}

/* The call after the caller record was read (r: the read's result). */
static int16_t open_call(int16_t r, const char *port_arg)
{
    if (r)
        return r;
    // A capital L marks a local call, as in "Local"; a speed in digits has none.
    if (strchr(caller_info.connect_speed, 'L')) {
        caller_info.local_mode = 1;
        remote_off = 1;         /* no caller on a line: nothing to send, no idle limit */
    } else {
        caller_info.local_mode = 0;
        r = door32_wire();
        if (!r)
            r = com_parse_port(port_arg);
        // Checked after the parse, since a PORT argument can replace com_port, the driver or the
        // UART base.
        if (!r)
            r = com_check_port(caller_info.com_port);
        if (r)
            return r;
    }
    // Allocated before com_open, so a lack of memory returns before its interrupt hooks go in; a
    // later open reuses the buffer.
    if (!work_buffer)
        work_buffer = (uint8_t *)malloc(2048);
    if (!work_buffer)
        return door_err_no_memory;
    door_start_clock();
    r = com_open(caller_info.com_port);
    if (r)
        return r;
    door_status_clear();
    status_busy = 0;
    door_status_refresh();
    door_event_cut();
    door_newline();
    if (caller_info.pcboard_old_layout)
        door_old_layout_time();
    return 0;
}

int16_t door_open(char *path, const char *port_arg)
{
    chain_mode = 0;
    door_set_attr(7);
    return open_call(read_drop_file(path), port_arg);
}

int16_t door_open_chain(const struct door_chain_port *port, const char *port_arg)
{
    chain_mode = 1;
    door_set_attr(7);
    return open_call(door_read_chain(port), port_arg);
}
