/* modlist.cc -- LORD's module list 3RDPARTY.DAT: add the module, list it, take it out. */
#include <stdio.h>
#include <string.h>

#include "config/eldcfg.h"
#include "files/files.h"
#include "pc/pc.h"

#define NEW_NAME LIST_NEW

char mod_list[LIST_LINES][CFG_TEXT];

static int16_t list_last;      /* the last line number of the list the rewrite took */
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

/* Every line of the list, twenty to a page; lines 1 to 20 are kept for a
 * rewrite when the file has gone meanwhile.  A line longer than the screen
 * is shown cut and takes one number, so it hides none of the others. */
int16_t read_in_3rd(const char *name)
{
    char out[CFG_TEXT + 16], text[CFG_TEXT];
    int16_t h = pc_dos_open(name, PC_READ);
    if (h < 0)
        return h;
    for (int16_t k = 0; k < LIST_LINES; k++)
        mod_list[k][0] = 0;
    struct line_reader r;
    reader_start(&r, h);
    uint32_t len;
    for (int16_t k = 1; k <= LIST_MAX; k++) {
        if (!reader_line(&r, text, sizeof text, &len)) {
            if (k > LIST_LINES)
                break;          /* the pages end with the file's last line end */
            text[0] = 0;        /* a last line without a line end is no line */
        }
        if (k <= LIST_LINES)
            strcpy(mod_list[k - 1], text);
        if (k > LIST_LINES && k % LIST_LINES == 1)
            pausescr();
        if (text[0])
            snprintf(out, sizeof out, "`#%-2d.`3 %s", k, text);
        else
            snprintf(out, sizeof out, "`#%-2d.`5 Blank Line `4=-", k);
        pl(out);
    }
    pc_dos_close(h);
    return 0;
}

int16_t remove_KVLord(void)
{
    char entry[CFG_TEXT];
    pl("Which Line # is ELDERON.EXE on? ");
    prt("`5 : `$");
    inputl(entry, 3);
    int16_t n = cfg_number(entry);
    int16_t rc = rewrite_list(n);
    char said[CFG_TEXT];
    if (rc == REWRITE_FAILED)
        pl("`4Unable to rewrite 3RDPARTY.DAT!  Nothing was changed.");
    else if (rc == REWRITE_CUT)
        pl("`4Unable to write 3RDPARTY.DAT whole!  The new list is in 3RDPARTY.$$$");
    else if (rc == REWRITE_NONE)
        pl("`2No line was taken out: 3RDPARTY.DAT is as it was.");
    else if (n < list_last) {
        snprintf(said, sizeof said, "`2Lines %d and %d are taken out of 3RDPARTY.DAT.", n, n + 1);
        pl(said);
    } else {
        pl("`2No line was taken out; the blank lines are gone from 3RDPARTY.DAT.");
    }
    pausescr();
    return rc;
}

static int16_t out_h, out_ok;
static uint16_t out_n;

static int16_t put(int16_t h, const char *p, uint16_t n)
{
    return n == 0 || pc_dos_write(h, p, n) == (int16_t)n;
}

/* A line and CR LF; an empty line is dropped. */
static int16_t put_line(int16_t h, const char *p, uint16_t n)
{
    return n == 0 || (put(h, p, n) && put(h, "\r\n", 2));
}

/* Bytes for out_h, gathered in chunk: a write per chunk, not per byte. */
static void emit(const char *p, uint16_t n)
{
    for (uint16_t i = 0; i < n; i++) {
        if (out_n == sizeof chunk) {
            out_ok = out_ok && put(out_h, chunk, out_n);
            out_n = 0;
        }
        chunk[out_n++] = p[i];
    }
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

/* The lines ended by a line end, from the start of the file; -1 when it cannot be read. */
static int16_t count_lines(int16_t src)
{
    struct line_reader r;
    char none[1];
    uint32_t len;
    int16_t lines = 0;
    reader_start(&r, src);
    while (reader_line(&r, none, sizeof none, &len))
        if (lines < LIST_MAX + 1)
            lines++;
    return r.ended == 2 || pc_dos_seek(src, 0, 0) != 0 ? -1 : lines;
}

/* The lines the listing numbered: at least a page, more when the file has them. */
static int16_t listed(int16_t lines)
{
    return lines > LIST_LINES ? (lines > LIST_MAX ? LIST_MAX : lines) : LIST_LINES;
}

/* Lines n and n + 1 go, unless n is the last line listed: it names no whole
 * entry then, and nothing goes. */
static int16_t dropped(int16_t k, int16_t n, int16_t last)
{
    return n < last && (k == n || k == n + 1);
}

/* The list as it is on disk, in two passes: the lines are counted first.
 * Lines 1 to 20 are written back with CR LF, empty ones dropped; later lines
 * and the bytes after the last line end are copied as they stand.  Lines n
 * and n + 1 go.  A line of any length is one line. */
static int16_t write_edited(int16_t src, int16_t out, int16_t n, int16_t lines)
{
    struct line_reader r;
    int16_t last = listed(lines);
    out_h = out;
    out_ok = 1;
    out_n = 0;
    reader_start(&r, src);
    for (int32_t k = 1;; k++) {
        int16_t keep = k > lines || !dropped((int16_t)(k > LIST_MAX ? LIST_MAX + 2 : k), n, last);
        uint32_t len = 0;
        uint16_t end;
        int16_t c;
        while (!(end = reader_end(&r)) && (c = reader_byte(&r)) >= 0) {
            if (keep) {
                char b = (char)c;
                emit(&b, 1);
            }
            len++;
        }
        if (!end)
            break;
        if (keep && k > LIST_LINES)
            emit(r.buf + r.pos, end);
        else if (keep && len)
            emit("\r\n", 2);
        r.pos = (uint16_t)(r.pos + end);
    }
    out_ok = out_ok && put(out, chunk, out_n);
    return out_ok && r.ended != 2;
}

/* No list on disk: what the last listing kept. */
static int16_t write_kept(int16_t out, int16_t n)
{
    for (int16_t k = 1; k <= LIST_LINES; k++)
        if (!dropped(k, n, LIST_LINES) && !put_line(out, mod_list[k - 1], (uint16_t)strlen(mod_list[k - 1])))
            return 0;
    return 1;
}

/* The new list is written in full beside the old one first; only then is the
 * old one replaced, and the copy is kept if that replacing fails half-way. */
int16_t rewrite_list(int16_t n)
{
    if (n < 1 || n > LIST_MAX)
        return REWRITE_NONE;
    int16_t src = open_shared(LIST_NAME, PC_READ | PC_DENY_WRITE);
    if (src < 0 && exist(LIST_NAME))
        return REWRITE_FAILED;  /* there but unreadable: leave it alone */
    int16_t lines = src >= 0 ? count_lines(src) : 0;
    if (lines < 0) {
        pc_dos_close(src);
        return REWRITE_FAILED;
    }
    if (n > listed(lines)) {
        if (src >= 0)
            pc_dos_close(src);
        return REWRITE_NONE;
    }
    list_last = listed(lines);
    int16_t out = pc_dos_create(NEW_NAME, 0);
    if (out < 0) {
        if (src >= 0)
            pc_dos_close(src);
        return REWRITE_FAILED;
    }
    int16_t ok = src >= 0 ? write_edited(src, out, n, lines) : write_kept(out, n);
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
