/* cfg.cc -- the module's reading of ELDERON.CFG: the sysop's and the BBS's names. */
#include "game/game.h"

#include <string.h>

#include "files/files.h"
#include "door/door.h"

char cfg_sysop[CFG_TEXT_MAX + 1];
char cfg_board[CFG_TEXT_MAX + 1];

int16_t read_in_cfg(const char *name)
{
    static struct line_table t;
    int16_t r = read_line_table(name, &t);
    if (r < 0)
        return r;
    strncpy(cfg_sysop, table_line(&t, 1), CFG_TEXT_MAX);
    cfg_sysop[CFG_TEXT_MAX] = 0;
    door_clean_text(cfg_sysop);
    strncpy(cfg_board, table_line(&t, 2), CFG_TEXT_MAX);
    cfg_board[CFG_TEXT_MAX] = 0;
    door_clean_text(cfg_board);
    return 0;
}
