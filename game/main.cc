/* main.cc -- ELDERON's entry: the door layer's settings, the start-up checks, the banner and the mountain. */
#include "game/game.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "door/door.h"
#include "pc/pc.h"

// Brings one visit up and hands it to the mountain menu. The door layer's settings are filled in
// first, then the player is loaded, and only after that is the line opened from either the chain
// file or a drop file. A failure on the way prints its message on the local console and exits with
// code 1. Once the line is open, end_module is registered to close it at exit, and the banner is
// shown from the settings file.
#define INFO_NAME_MAX 80

int16_t door_started;
int16_t door_closed;

static const char *const module_exit_texts[DOOR_EXIT_TEXTS] = {
    "Back to Town\n",
    "CARRIER DROPPED! Bye!\n",
    "Keyboard Timeout - Press a key!\n",
    "Sysop return request msg\n",
    "System Time Expired!\n",
    "",
};

static const char *const module_door_texts[DOOR_TEXTS] = {
    "Screen Display on Message",
    "Time Adjusted due to event.",
    "",
    "Mystical Voices are heard...",
    "As fast as the voices came, they are gone...",
    "Sysop Exited to DOS",
    "Sysop Returned from DOS",
    "", "", "", "", "",
};

// Runs from atexit. The closed flag is set before door_close, so a second call, or one made while
// closing, does nothing.
void end_module(void)
{
    if (door_started && !door_closed) {
        door_closed = 1;
        door_close();
    }
}

static void say_arg_line(const char *lead, const char *arg)
{
    local_say(lead);
    local_say(arg ? arg : "");
    local_say("\n");
}

/* The node is 1 to 3 digits: a pattern such as * or ? would name INFO files
 * by a directory search. */
static int16_t node_ok(const char *s)
{
    uint16_t n = 0;
    while (s[n] >= '0' && s[n] <= '9')
        n++;
    // Requiring the end of the string right after the digits turns away "12a" and "1234"; an empty
    // argument fails with n at 0.
    return n >= 1 && n <= 3 && !s[n];
}

static void upper_in_place(char *s)
{
    for (; *s; s++)
        *s = (char)upcase((uint8_t)*s);
}

int pc_main(int argc, char **argv)
{
    door_busy_out = 1;
    speaker_quiet = 0;
    door_end_colour = 10;
    door_module_name = "Elderon";
    exit_texts = module_exit_texts;
    door_texts = module_door_texts;
    door_kbd_timeouts(3, 5);
    door_started = 0;

    if (argc < 2) {
        local_say("USAGE: ELDERON DROPFILE|CHAIN.TXT NODE [PORT:...]  (NODE: 1 to 3 digits)\n");
        return 0;
    }

    char *path = argv[1];
    // strstr is case-sensitive, so "chain.txt" matches only after this. It changes argv[1] itself,
    // and later messages show the upper-case form.
    upper_in_place(path);
    int16_t chained = strstr(path, "CHAIN.TXT") != 0;
    if (chained) {
        int16_t r = read_chain_file();
        if (r) {
            say_start_error(r);
            int16_t named = r == door_err_drop_open;
            say_arg_line(named ? " " : "", named ? argv[1] : "");
            exit(1);
        }
    }

    /* The player first: a visit that cannot have one never opens the line,
     * so the caller is sent nothing. */
    char info[INFO_NAME_MAX + 1];
    info[0] = 0;
    if (argc > 2 && node_ok(argv[2]))
        snprintf(info, sizeof info, "INFO.%s", argv[2]);
    read_info_file(info);

    const char *port_arg = argc > 3 ? argv[3] : 0;
    int16_t r = chained ? door_open_chain(&port_text, port_arg) : door_open(path, port_arg);
    if (r) {
        say_start_error(r);
        // These tests rely on the numeric order of the start-up codes: drop file codes first, then
        // the users file's, then memory.
        if (r <= door_err_drop_kind)            /* the drop file's */
            say_arg_line("", argv[1]);
        else if (r <= door_err_user_read)       /* the users file's */
            say_arg_line("", argv[2]);
        else if (r <= door_err_no_memory)
            local_say("\n");
        exit(1);
    }
    door_started = 1;
    atexit(end_module);
    warn_if_no_sharing();
    // Or-ing keeps a colour flag already set by read_chain_file; the caller's ANSI setting can add
    // colour but not remove it.
    colour_flag |= caller_info.ansi_capable;

    read_in_cfg("ELDERON.CFG");
    // Room for two names of 80, the comma and blank, and the ending zero: 163 bytes.
    char banner[2 * CFG_TEXT_MAX + 3];
    snprintf(banner, sizeof banner, "%s, %s", cfg_sysop, cfg_board);
    outstr("`2Registered to `0:`3 ");
    pl(banner);
    pc_delay_ms(1500);

    mountain_menu();
    return 0;
}
