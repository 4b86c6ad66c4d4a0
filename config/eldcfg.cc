/* eldcfg.cc -- ELDCFG's entry and its menu. */
#include <stdio.h>
#include <string.h>

#include "config/eldcfg.h"
#include "files/files.h"
#include "pc/pc.h"
#include "release/version.h"

// Loads the settings, runs a one-key menu over them and writes them back on leaving. The menu
// edits the shared globals in memory, and they reach ELDERON.CFG only after Q. A and U work on
// 3RDPARTY.DAT at once, with the added flag recording whether the entry is there.
#define NAME "Elderon"

static void show_menu(void)
{
    char line[CFG_TEXT + 64];
    clear_screen();
    snprintf(line, sizeof line, "`3%s's Configsuration", NAME);
    pl(line);
    pl("`1-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
    nl();
    snprintf(line, sizeof line, "  `2(`5A`2)dd `3%s`2 to 3RDPARTY.DAT", NAME);
    pl(line);
    snprintf(line, sizeof line, "  `2(`5D`2)rop File      (Currently `!%s`2)", misc1);
    pl(line);
    snprintf(line, sizeof line, "  `2(`5S`2)ysOp Name     (Currently `!%s`2)", sysop);
    pl(line);
    snprintf(line, sizeof line, "  `2(`5B`2)BS Name       (Currently `!%s`2)", board);
    pl(line);
    nl();
    pl("  `2(`4U`2)`4nInstall Elderon `%:~(  <why?>");
    nl();
    pl("  `2(`0Q`2)uit");
    nl();
    prt("`0Your choice, warrior:`% ");
}

static void too_long(void)
{
    char line[CFG_TEXT];
    snprintf(line, sizeof line, "`4The drop file's path may be at most %d characters long!", DROPFILE_MAX);
    pl(line);
    pausescr();
}

static void choose_add(void)
{
    char line[CFG_TEXT];
    if (!add_dropfile) {
        pl("`4Please change the path to the drop file first!");
        // A missing list overrides the flag: with added at 1 but no 3RDPARTY.DAT on disk, the
        // entry is written again.
        pausescr();
    } else if (!exist(LIST_NAME) || !added) {
        int16_t rc = add_module();
        if (rc == ADD_TOO_LONG) {
            too_long();
            return;
        }
        // Reached when D was answered with a bare Enter, which still sets add_dropfile.
        if (rc == ADD_EMPTY)
            pl("`4The drop file's path is empty: LORD could not start the Elderon.  Set it with D.");
        else if (rc == ADD_UNWRITTEN)
            pl("`4Unable to write 3RDPARTY.DAT!");
        else
            pl("`3Elderon`2 is added to 3RDPARTY.DAT.");
        if (rc == 0)
            added = 1;
        pausescr();
    } else {
        snprintf(line, sizeof line, "`3%s`! is already added to 3RDPARTY.DAT", NAME);
        pl(line);
        pausescr();
    }
}

static void ask(const char *question, const char *shown)
{
    pl(question);
    prt(" `#: `%");
    example(shown);
}

void config_menu(void)
{
    char path[CFG_TEXT];
    for (;;) {
        show_menu();
        switch (onek("QBSDAU")) {
        case 'A':
            choose_add();
            break;
        case 'D':
            pl("`0Enter the drop file that you would like to use");
            ask("`!Including path!   `0Enter a `2*`0 for Node Number", "DORINFO*.DEF");
            input(path, 75);
            // The entry is ENTRY_LEAD, the path and " *": 12 + 66 + 2 = 80 characters. Typing goes
            // into path first, so a refused one never touches misc1.
            if (strlen(path) > DROPFILE_MAX) {
                too_long();     /* the path set before stays */
                break;
            }
            strcpy(misc1, path);
            // Opens choice A; an entry already in the list keeps the path it was added with.
            add_dropfile = 1;
            break;
        case 'S':
            ask("`0Enter the your Name or Handle.", "Vexmoor");
            inputl(sysop, 31);
            break;
        case 'B':
            ask("`0Enter your BBS Name.", "Quillmarsh");
            inputl(board, 75);
            break;
        case 'U':
            // The listing shows the numbers the next prompt asks for and fills mod_list, which the
            // rewrite falls back on when the file is gone.
            read_in_3rd(LIST_NAME);
            if (remove_KVLord() < REWRITE_FAILED)
                added = 0;      /* as it was when the list could not be rewritten */
            break;
        case 'Q':
            return;
        }
    }
}

int pc_main(int argc, char **argv)
{
    char line[CFG_TEXT];
    find_config();
    config_menu();
    clear_screen();
    snprintf(line, sizeof line, "`2Thanks for using `$%s`4!!!`7", NAME);
    pl(line);
    nl();
    pl("`3ELDCFG for ELDERON " ELDERON_VERSION);
    // Runs after the screen is cleared, so its messages stay readable; the colours are reset last
    // because those messages change them.
    save_config();
    reset_colors();
    return 0;
}
