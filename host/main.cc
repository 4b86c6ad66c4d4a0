/* main.cc -- LORDHOST's entry: the caller's door, the player's name, the town's menu. */
#include "host/host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "door/door.h"
#include "game/game.h"
#include "pc/pc.h"

// Takes one caller from the command line through login, mail and the town menu, and closes the
// door at exit. pc_main sets the door layer's globals, opens the door and fixes the graphics level
// before log_in, which passes that level to the roster. log_in leaves the caller's record in
// player and player_info, and the mail, the statistics and the module runs work from these.
// call_ending is the shared stop sign: once it is set getkey gives 0, so ask_line, log_in and town
// each fall out and pc_main returns.
static int16_t host_started, host_closed;

static const char *const host_exit_texts[DOOR_EXIT_TEXTS] = {
    "Back to the BBS\n",
    "\rCarrier lost - the node is free.\n",     /* at the start of the line the module's text left */
    "Keyboard Timeout - Press a key!\n",
    "Sysop return request msg\n",
    "System Time Expired!\n",
    "",
};

static const char *const host_door_texts[DOOR_TEXTS] = {
    "Screen Display on Message",
    "Time Adjusted due to event.",
    "",
    "The sysop breaks in...",
    "The sysop is gone again.",
    "Sysop Exited to DOS",
    "Sysop Returned from DOS",
    "", "", "", "", "",
};

static void end_host(void)
{
    // Runs through atexit. The closed flag goes up before door_close, so coming here again, even
    // from inside that call, does nothing.
    if (host_started && !host_closed) {
        host_closed = 1;
        door_close();
    }
}

/* The node names INFO.<node> and goes into the module's command line:
 * 1 to 3 digits, nothing else. */
static int16_t take_node(const char *arg)
{
    uint16_t n = arg ? (uint16_t)strlen(arg) : 0;
    if (n < 1 || n > 3)
        return -1;
    for (uint16_t i = 0; i < n; i++)
        if (arg[i] < '0' || arg[i] > '9')
            return -1;
    // The copy takes the NUL along: three digits and the NUL fill the 4 bytes of node_text
    // exactly. Leading zeros stay, so "007" gives INFO.007.
    memcpy(node_text, arg, n + 1);
    return 0;
}

/* A line typed by the caller, echoed, with backspace; printable characters only. */
/* Printable ASCII, and the PC's letters: the accented ones (80h-9Ah,
 * A0h-A5h) and the sharp s (E1h); control bytes and the box and line
 * pictures never go into a name. */
static int16_t name_char(uint8_t c)
{
    return (c >= 32 && c < 127) || (c >= 0x80 && c <= 0x9A) || (c >= 0xA0 && c <= 0xA5) || c == 0xE1;
}

static void ask_line(char *out, uint16_t cap)
{
    uint16_t n = 0;
    for (;;) {
        // A 0 means the call is ending and leaves the loop just as Enter does, so log_in must look
        // at call_ending before it uses the name.
        uint8_t c = getkey();
        if (c == 0 || c == 13)
            break;
        if ((c == 8 || c == 127) && n > 0) {
            n--;
            backspace();
        } else if (name_char(c) && n < cap - 1) {
            out[n++] = (char)c;
            // Past outchr on purpose: a typed back-quote is a printable character here and would
            // otherwise start a colour code.
            door_putc(c);
        }
    }
    // A line of blanks alone becomes empty and so counts as plain Enter.
    while (n > 0 && out[n - 1] == ' ')
        n--;
    out[n] = 0;
}

/* The graphics level stays this call's, whatever the player's first call had. */
static void take_player(void)
{
    player_info.player_number = player.number;
    strncpy(player_info.player_name, player.name, PLAYER_NAME_MAX);
    // strncpy writes no NUL when the name fills the whole length.
    player_info.player_name[PLAYER_NAME_MAX] = 0;
}

static int16_t log_in(void)
{
    char name[ROSTER_NAME_MAX + 1];
    clear_screen();
    pl("`%  The Town of the Red Dragon`2, a stand-in for LORD");
    nl();
    // A blank name and a full roster each use up one of the three tries; the other roster failures
    // end the login at once.
    for (int16_t tries = 0; tries < 3 && !call_ending; tries++) {
        outstr("`2  What is your name, warrior? `0(Enter: ");
        outstr(caller_info.user_name);
        outstr(")`% ");
        ask_line(name, sizeof name);
        if (call_ending)
            return -1;
        const char *use = name[0] ? name : caller_info.user_name;
        while (*use == ' ')
            use++;
        if (!name[0])
            door_puts(use);     /* the name taken is the name seen */
        nl();
        if (!*use)
            continue;
        int16_t rc = roster_login(use, player_info.graphics_level);
        if (rc == -2) {
            say_unwritten(ROSTER_FILE);
            pl("`4  The town's roster has no room for a new name today: please call again.");
            return -1;
        }
        // Another try makes sense here, since a name already in the roster can still be found.
        if (rc == -3) {
            local_say("ROSTER.DAT is full: 32000 players, no new one can join.\n");
            pl("`4  The town's roster is full: no new name can join.  Log in with your old name.");
            continue;
        }
        if (rc < 0) {
            pl("`4  The roster is out of reach just now: please call again.");
            return -1;
        }
        take_player();
        // Must come before the newcomer's entry below, or that line would be moved off with
        // yesterday's news. A failure is only reported; the login goes on.
        if (news_new_day() != 0)
            say_unwritten(NEWS_DAY_FILE);
        if (rc == 2) {
            char news[CFG_TEXT_MAX + 1];
            pl("`2  A new face in town: welcome!");
            snprintf(news, sizeof news, "`0  %s`2 has come to town for the first time.", player.name);
            write_news_entry(news);
        } else {
            pl("`2  Welcome back.");
        }
        return 0;
    }
    return -1;
}

static void show_stats(void)
{
    char line[CFG_TEXT_MAX + 1];
    nl();
    snprintf(line, sizeof line, "`%%  %s`2, player %d", player.name, (int)player.number);
    pl(line);
    snprintf(line, sizeof line, "`2  Experience `0%d`2   Gold `0%d", (int)player.experience, (int)player.gold);
    pl(line);
    snprintf(line, sizeof line, "`2  Strength `0%d`2   Defence `0%d`2   Hit points `0%d",
             (int)player.strength, (int)player.defence, (int)player.hit_points);
    pl(line);
    snprintf(line, sizeof line, "`2  Charm `0%d`2   Children `0%d", (int)player.charm, (int)player.children);
    pl(line);
}

static void town(void)
{
    char keys[MODULES_MAX + 8];
    while (!call_ending) {
        // Read again on each round, so the numbers shown are those module_name and run_module go
        // by.
        int16_t n = module_count();
        clear_screen();
        pl("`%  The Town Square`2");
        nl();
        pl("  `2(`5S`2)tats   (`5M`2)ail   (`5N`2)ews   (`5Y`2)esterday's news   (`5Q`2)uit to the BBS");
        nl();
        pl(n ? "`2  Places out of town:" : "`2  No place out of town is open.");
        strcpy(keys, "SMNYQ");
        for (int16_t k = 1; k <= n; k++) {
            char lead[16];
            snprintf(lead, sizeof lead, "  `2(`5%d`2) ", (int)k);
            outstr(lead);
            pl(module_name(k));
            // The first module's digit overwrites the NUL after the five letters: with k = 1, '1'
            // goes to keys[5] and the new NUL to keys[6]. Nine modules need 15 bytes.
            keys[4 + k] = (char)('0' + k);
            keys[5 + k] = 0;
        }
        nl();
        outstr("  `0What now, `5`g`0?`% ");
        // onek gives back only a character of keys, in upper case, or 0 when the call ends, so a
        // digit never exceeds n.
        uint8_t c = onek(keys);
        if (c == 'Q' || c == 0)
            return;
        if (c == 'S')
            show_stats();
        else if (c == 'M' && read_mail() == 0)
            pl("`2  No more mail.");
        else if (c == 'N' || c == 'Y')
            show_news(c == 'Y');
        // The other choices wait for a key here, because the next round clears the screen;
        // run_module does its own pause after a visit.
        if (c >= '1' && c <= '9')
            run_module((int16_t)(c - '0'));
        else
            pausescr();
    }
}

int pc_main(int argc, char **argv)
{
    door_busy_out = 1;
    speaker_quiet = 0;
    door_end_colour = 10;
    door_module_name = "LORD host";
    exit_texts = host_exit_texts;
    door_texts = host_door_texts;
    door_kbd_timeouts(3, 5);

    // argc is tested first, so argv[2] is looked at only when it was given.
    if (argc < 3 || take_node(argv[2]) != 0) {
        local_say("USAGE: LORDHOST DROPFILE NODE [PORT:...]  (NODE: 1 to 3 digits)\n");
        return 1;
    }
    int16_t r = door_open(argv[1], argc > 3 ? argv[3] : 0);
    if (r) {
        say_start_error(r);
        if (r <= door_err_drop_kind)        /* the drop file's: its name follows */
            local_say(argv[1]);
        if (r <= door_err_no_memory)
            local_say("\n");
        return 1;
    }
    // Set only once the door is open, so a failed start never reaches door_close.
    host_started = 1;
    atexit(end_host);
    colour_flag |= caller_info.ansi_capable;
    // ansic acts from level 3 up; at 1 the colour codes are swallowed and only the text goes out.
    player_info.graphics_level = colour_flag ? 3 : 1;

    if (log_in() == 0) {
        // The result is not needed: read_mail tells the caller of a failure itself, and the town
        // opens either way.
        read_mail();
        pausescr();
        town();
    }
    return 0;
}
