/* cfgfile.cc -- the settings file ELDERON.CFG: create, read, save. */
#include <stdio.h>
#include <string.h>

#include "config/eldcfg.h"
#include "files/files.h"
#include "pc/pc.h"

#define SAVE_NAME "ELDERON.$$$"    /* the new settings, until they replace the old */
#define UNABLE "`4Unable to Save Changes..  "

char sysop[CFG_TEXT];
char board[CFG_TEXT];
int16_t added;
int16_t add_dropfile;
char misc1[CFG_TEXT];
int16_t cfg_whole;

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

/* Line n of t is exactly text: no NUL ended it early, nothing was cut. */
static int16_t line_is(const struct line_table *t, int16_t n, const char *text)
{
    uint16_t len = (uint16_t)strlen(text);
    return t->len[n - 1] == len && memcmp(t->line[n - 1], text, len) == 0;
}

/* The file holds the five settings as saving writes them back, line ends
 * aside, and nothing else (but an end-of-file mark): replacing it loses nothing. */
static int16_t read_whole(const struct line_table *t)
{
    char num[8];
    if (t->count != 5 || t->size >= LINE_BUF_SIZE ||
        !(t->tail == t->size || (t->tail + 1 == t->size && t->buf[t->tail] == 26)))
        return 0;
    if (!line_is(t, 1, sysop) || !line_is(t, 2, board) || !line_is(t, 5, misc1))
        return 0;
    snprintf(num, sizeof num, "%d", added);
    if (!line_is(t, 3, num))
        return 0;
    snprintf(num, sizeof num, "%d", add_dropfile);
    return line_is(t, 4, num);
}

int16_t read_in_cfg(const char *name)
{
    static struct line_table t;
    int16_t r = read_line_table(name, &t);
    cfg_whole = 0;
    if (r < 0)
        return r;
    copy_text(sysop, table_line(&t, 1));
    copy_text(board, table_line(&t, 2));
    added = cfg_number(table_line(&t, 3));
    add_dropfile = cfg_number(table_line(&t, 4));
    copy_text(misc1, table_line(&t, 5));
    cfg_whole = read_whole(&t);
    return 0;
}

int16_t find_config(void)
{
    if (!exist(CFG_NAME)) {
        int16_t failed = 0;
        prt("`0Making CONFIG File. Please hold... ");
        for (int i = 0; i < 5 && !failed; i++)
            failed = add_line(CFG_NAME, defaults[i]) != 0;
        if (failed || !exist(CFG_NAME)) {
            pl(" `4Unable to make ELDERON.CFG!");   /* a read-only folder, a full disk, a folder of that name */
            pausescr();     /* before the menu's clear screen wipes it */
        } else {
            pl(" `4Finished!! ");
        }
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

/* The old file, every byte of it, as BACKUP_NAME; 0 when that failed. */
static int16_t keep_old(void)
{
    int16_t from = pc_dos_open(CFG_NAME, PC_READ | PC_DENY_WRITE);
    if (from < 0)
        return 0;
    int16_t to = pc_dos_create(BACKUP_NAME, 0), ok = to >= 0 && copy_rest(from, to);
    pc_dos_close(from);
    if (to >= 0 && pc_dos_close(to) < 0)
        ok = 0;
    if (!ok)
        pc_dos_delete(BACKUP_NAME);
    return ok;
}

/* The five lines are written in full beside the old file before it is
 * deleted, so a full disk cannot leave no settings at all; if the new file
 * itself then fails, the copy beside it is kept.  A file that was not read
 * whole is kept as BACKUP_NAME first, or not replaced at all. */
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
    if (!cfg_whole && exist(CFG_NAME)) {
        if (!keep_old()) {
            pc_dos_delete(SAVE_NAME);
            pl(UNABLE);
            return;
        }
        pl("`4ELDERON.CFG was not read whole: the old file is kept as ELDERON.BAK");
    }
    pc_dos_delete(CFG_NAME);
    if (exist(CFG_NAME)) {      /* read-only, or held open: the old file stays */
        pc_dos_delete(SAVE_NAME);
        pl(UNABLE);
        return;
    }
    if (!write_file(CFG_NAME, image, n)) {
        pl(UNABLE);
        pl("`4The new settings are kept in " SAVE_NAME ": make room for ELDERON.CFG and rename it.");
        return;
    }
    pc_dos_delete(SAVE_NAME);
}
