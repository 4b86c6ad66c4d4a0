/* close.cc -- the end of the call: closing text, off-hook, port and hooks back. */
#include "door/door.h"
#include "door/caller/caller.h"
#include "door/caller/lines.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "pc/pc.h"

#define EXIT_TEXT_MAX 96          /* a closing text, its line ends as CR LF */

void door_show_exit_text(int16_t both_sides)
{
    const char *t;
    if (!exit_texts || exit_reason < 0 || exit_reason >= DOOR_EXIT_TEXTS)
        return;
    t = exit_texts[exit_reason];
    if (!t)
        return;
    char line[EXIT_TEXT_MAX];
    uint16_t n = 0;
    for (uint16_t i = 0; t[i] && n + 3u < sizeof line; i++) {
        if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r'))
            line[n++] = '\r';          /* the next text starts at column 1 */
        line[n++] = t[i];
    }
    line[n] = 0;
    if (both_sides)
        door_puts(line);
    else
        door_local_write(line);
}

void door_close(void)
{
    int16_t ending;
    int16_t blocked;

    if (caller_info.drop_kind == pcboard_sys)
        door_write_back();
    blocked = cts_blocked == 1;
    if (blocked) {
        pc_cli();
        com_tx_reset();
        tx_held = 0;
        pc_sti();
    }
    if (!remote_off) {
        door_newline();
        if (colour_flag)
            door_colour(door_end_colour);
        door_show_exit_text(1);
    } else if (caller_info.local_mode & 1) {
        /* A local call ends as it ended, on the local screen. */
        local_display = 1;
        door_newline();
        if (colour_flag)
            door_colour(door_end_colour);
        door_show_exit_text(0);
    } else {
        if (!blocked) {
            exit_reason = door_exit_carrier;
            local_display = 1;
            if (door_busy_out) {
                /* The modem command's byte waits end at once while the
                 * call is ending, and "ATH1" would be lost in the UART. */
                ending = call_ending;
                call_ending = 0;
                com_offhook();
                call_ending = ending;
            }
        }
        door_show_exit_text(0);
    }

    ending = call_ending;
    if (driver_kind() != com_digiboard)
        call_ending = 0;
    com_close();
    call_ending = ending;
}
