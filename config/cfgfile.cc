/* cfgfile.cc -- the settings file ELDERON.CFG: create, read, save. */
#include <stdio.h>
#include <string.h>

#include "config/eldcfg.h"
#include "config/shared/files.h"
#include "pc/pc.h"

#define SAVE_NAME "ELDERON.$$$"    /* the new settings, until they replace the old */
#define UNABLE "`4Unable to Save Changes..  "

char sysop[CFG_TEXT];
char board[CFG_TEXT];
int16_t added;
int16_t add_dropfile;
char misc1[CFG_TEXT];

static const char *const defaults[5] = {
    "UnRegistered SysOp", "UnRegistered BBS", "0", "0", "C:\\BBS\\DORINFO*.DEF",
};

/* The value wraps as a 16-bit word would; no digits gives 0. */
int16_t cfg_number(const char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    int neg = 0;
    if (*s == '-' || *s == '+')
        neg = *s++ == '-';
    uint16_t v = 0;
    while (*s >= '0' && *s <= '9')
        v = (uint16_t)(v * 10 + (uint16_t)(*s++ - '0'));
    return (int16_t)(neg ? (uint16_t)(0 - v) : v);
}

static void copy_text(char *to, const char *from)
{
    strncpy(to, from, CFG_TEXT - 1);
    to[CFG_TEXT - 1] = 0;
}

int16_t read_in_cfg(const char *name)
{
    static struct line_table t;
    int16_t r = read_line_table(name, &t);
    if (r < 0)
        return r;
    copy_text(sysop, table_line(&t, 1));
    copy_text(board, table_line(&t, 2));
    added = cfg_number(table_line(&t, 3));
    add_dropfile = cfg_number(table_line(&t, 4));
    copy_text(misc1, table_line(&t, 5));
    return 0;
}

int16_t find_config(void)
{
    if (!exist(CFG_NAME)) {
        prt("`0Making CONFIG File. Please hold... ");
        for (int i = 0; i < 5; i++)
            add_line(CFG_NAME, defaults[i]);
        pl(" `4Finished!! ");
        nl();
    }
    return read_in_cfg(CFG_NAME);
}

static int16_t write_file(const char *name, const char *p, uint16_t n)
{
    int16_t h = pc_dos_create(name, 0);
    if (h < 0)
        return 0;
    int16_t ok = pc_dos_write(h, p, n) == (int16_t)n;
    if (pc_dos_close(h) < 0)
        ok = 0;
    return ok;
}

/* The five lines are written in full beside the old file before it is
 * deleted, so a full disk cannot leave no settings at all; if the new file
 * itself then fails, the copy beside it is kept. */
void save_config(void)
{
    static char image[5 * LINE_OUT_SIZE];
    char num[8];
    uint16_t n = format_line(image, sysop);
    n += format_line(image + n, board);
    snprintf(num, sizeof num, "%d", added);
    n += format_line(image + n, num);
    snprintf(num, sizeof num, "%d", add_dropfile);
    n += format_line(image + n, num);
    n += format_line(image + n, misc1);

    if (!write_file(SAVE_NAME, image, n)) {
        pc_dos_delete(SAVE_NAME);
        pl(UNABLE);
        return;
    }
    pc_dos_delete(CFG_NAME);
    if (exist(CFG_NAME)) {      /* read-only, or held open: the old file stays */
        pc_dos_delete(SAVE_NAME);
        pl(UNABLE);
        return;
    }
    if (!write_file(CFG_NAME, image, n)) {
        pl(UNABLE);
        return;
    }
    pc_dos_delete(SAVE_NAME);
}
