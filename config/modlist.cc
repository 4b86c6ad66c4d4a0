/* modlist.cc -- LORD's module list 3RDPARTY.DAT: add the module, list it, take it out. */
#include <stdio.h>
#include <string.h>

#include "config/eldcfg.h"
#include "config/shared/files.h"
#include "pc/pc.h"

#define NEW_NAME LIST_NEW

char mod_list[LIST_LINES][CFG_TEXT];

static struct line_table table;
static char window[LINE_BUF_SIZE];      /* the first bytes of the list, as the listing saw them */
static char chunk[512];

int16_t add_module(void)
{
    char line[CFG_TEXT + 16];
    if (strlen(misc1) > DROPFILE_MAX)
        return ADD_TOO_LONG;    /* its line would be cut, and LORD would pass no node */
    if (!misc1[0])
        return ADD_EMPTY;
    snprintf(line, sizeof line, ENTRY_LEAD "%s *", misc1);
    const char *entry[2] = {line, "`2The `%Elderon"};
    if (append_lines(LIST_NAME, entry, 2, 0) != 0)
        return ADD_UNWRITTEN;   /* the entry goes in whole or not at all */
    const char *news[2] = {"`3       The `%Elderon`3 has been spotted outside of Town!",
                           "`.                                `2-`0=`2-`0=`2-`0=`2-"};
    if (append_lines(NEWS_NAME, news, 2, 0) != 0)
        pl("`4Unable to write LOGNOW.TXT!");    /* the menu pauses before it clears the screen */
    return 0;
}

int16_t read_in_3rd(const char *name)
{
    char out[CFG_TEXT + 16];
    int16_t r = read_line_table(name, &table);
    if (r < 0)
        return r;
    for (int16_t k = 0; k < LIST_LINES; k++) {
        strncpy(mod_list[k], table_line(&table, k + 1), CFG_TEXT - 1);
        mod_list[k][CFG_TEXT - 1] = 0;
    }
    for (int16_t k = 0; k < LIST_LINES; k++) {
        if (mod_list[k][0])
            snprintf(out, sizeof out, "`#%-2d.`3 %s", k + 1, mod_list[k]);
        else
            snprintf(out, sizeof out, "`#%-2d.`5 Blank Line `4=-", k + 1);
        pl(out);
    }
    return 0;
}

int16_t remove_KVLord(void)
{
    char entry[CFG_TEXT];
    pl("Which Line # is ELDERON.EXE on? ");
    prt("`5 : `$");
    inputl(entry, 2);
    int16_t n = cfg_number(entry);
    int16_t rc = rewrite_list(n);
    char said[CFG_TEXT];
    if (rc == REWRITE_FAILED)
        pl("`4Unable to rewrite 3RDPARTY.DAT!  Nothing was changed.");
    else if (rc == REWRITE_CUT)
        pl("`4Unable to write 3RDPARTY.DAT whole!  The new list is in 3RDPARTY.$$$");
    else if (rc == REWRITE_NONE)
        pl("`2No line was taken out: 3RDPARTY.DAT is as it was.");
    else if (n < LIST_LINES) {
        snprintf(said, sizeof said, "`2Lines %d and %d are taken out of 3RDPARTY.DAT.", n, n + 1);
        pl(said);
    } else {
        pl("`2No line was taken out; the blank lines are gone from 3RDPARTY.DAT.");
    }
    pausescr();
    return rc;
}

/* Lines n and n + 1 go; n = 20 names no whole entry, so nothing goes then. */
static int16_t dropped(int16_t k, int16_t n)
{
    return n < LIST_LINES && (k == n || k == n + 1);
}

static int16_t put(int16_t h, const char *p, uint16_t n)
{
    return n == 0 || pc_dos_write(h, p, n) == (int16_t)n;
}

/* A line and CR LF; an empty line is dropped. */
static int16_t put_line(int16_t h, const char *p, uint16_t n)
{
    return n == 0 || (put(h, p, n) && put(h, "\r\n", 2));
}

int16_t copy_rest(int16_t from, int16_t to)
{
    for (;;) {
        int16_t r = pc_dos_read(from, chunk, sizeof chunk);
        if (r < 0)
            return 0;
        if (r == 0)
            return 1;
        if (!put(to, chunk, (uint16_t)r))
            return 0;
    }
}

/* The list as it is on disk: the first 20 lines within the first 1024 bytes
 * are the ones the sysop saw; empty ones and lines n and n + 1 are dropped,
 * the others are written back whole.  Every byte past them is copied as it
 * stands, so modules the listing could not show are kept. */
static int16_t write_edited(int16_t src, int16_t out, int16_t n)
{
    uint16_t got = 0;
    while (got < LINE_BUF_SIZE) {
        int16_t r = pc_dos_read(src, window + got, LINE_BUF_SIZE - got);
        if (r < 0)
            return 0;
        if (r == 0)
            break;
        got += (uint16_t)r;
    }
    uint16_t start = 0, k = 0;
    for (uint16_t i = 0; i < got && k < LIST_LINES; i++) {
        uint16_t end = line_end(window, i, got);
        if (!end)
            continue;
        k++;
        if (!dropped(k, n) && !put_line(out, window + start, i - start))
            return 0;
        i += end - 1;
        start = i + 1;
    }
    if (start < got && !put(out, window + start, got - start))
        return 0;
    if (start == got && got > 0 && window[got - 1] == 13) {
        int16_t r = pc_dos_read(src, chunk, 1);     /* the LF of a CR that closed the window */
        if (r == 1 && chunk[0] != 10 && !put(out, chunk, 1))
            return 0;
    }
    return copy_rest(src, out);
}

/* No list on disk: what the last listing kept. */
static int16_t write_kept(int16_t out, int16_t n)
{
    for (int16_t k = 1; k <= LIST_LINES; k++)
        if (!dropped(k, n) && !put_line(out, mod_list[k - 1], (uint16_t)strlen(mod_list[k - 1])))
            return 0;
    return 1;
}

/* The new list is written in full beside the old one first; only then is the
 * old one replaced, and the copy is kept if that replacing fails half-way. */
int16_t rewrite_list(int16_t n)
{
    if (n < 1 || n > LIST_LINES)
        return REWRITE_NONE;
    int16_t src = open_shared(LIST_NAME, PC_READ | PC_DENY_WRITE);
    if (src < 0 && exist(LIST_NAME))
        return REWRITE_FAILED;  /* there but unreadable: leave it alone */
    int16_t out = pc_dos_create(NEW_NAME, 0);
    if (out < 0) {
        if (src >= 0)
            pc_dos_close(src);
        return REWRITE_FAILED;
    }
    int16_t ok = src >= 0 ? write_edited(src, out, n) : write_kept(out, n);
    if (src >= 0)
        pc_dos_close(src);
    if (pc_dos_close(out) < 0)
        ok = 0;
    if (!ok) {
        pc_dos_delete(NEW_NAME);
        return REWRITE_FAILED;
    }

    src = pc_dos_open(NEW_NAME, PC_READ);
    if (src < 0) {
        pc_dos_delete(NEW_NAME);
        return REWRITE_FAILED;
    }
    out = pc_dos_create(LIST_NAME, 0);
    if (out < 0) {              /* the old list is untouched */
        pc_dos_close(src);
        pc_dos_delete(NEW_NAME);
        return REWRITE_FAILED;
    }
    ok = copy_rest(src, out);
    pc_dos_close(src);
    if (pc_dos_close(out) < 0)
        ok = 0;
    if (!ok)
        return REWRITE_CUT;     /* NEW_NAME still holds the whole list */
    pc_dos_delete(NEW_NAME);
    return 0;
}
