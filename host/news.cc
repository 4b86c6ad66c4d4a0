/* news.cc -- LORD's daily news: LOGNOW.TXT shown, and turned over to yesterday's at a new day's first login. */
#include "host/host.h"

#include <string.h>

#include "files/files.h"
#include "door/door.h"
#include "game/game.h"
#include "pc/pc.h"

#define TEXT_MAX 160            /* a longer line is shown cut */
#define SHARE_TRIES 20          /* another node's open is waited out for about 2 s */
#define SHARE_WAIT_MS 100
#define DATE_SIZE 8             /* MM/DD/YY */

int16_t rename_shared(const char *from, const char *to)
{
    int16_t e = pc_dos_rename(from, to);
    for (int16_t i = 1; i < SHARE_TRIES && (e == -PC_ESHARE || e == -PC_EACCES); i++) {
        pc_delay_ms(SHARE_WAIT_MS);
        e = pc_dos_rename(from, to);
    }
    return e;
}

static int16_t copy_file(int16_t from, int16_t to)
{
    uint8_t buf[512];
    for (;;) {
        int16_t got = pc_dos_read(from, buf, sizeof buf);
        if (got <= 0)
            return got == 0;
        if (pc_dos_write(to, buf, (uint16_t)got) != got)
            return 0;
    }
}

/* The day's news is copied over yesterday's, then cut to nothing, with no
 * other node writing meanwhile.  Neither file need be closed by the nodes
 * showing it, so a busy board turns over as a quiet one does; a stop half
 * way leaves the day as it was, to be turned over again.  0, or -1. */
static int16_t turn_over(void)
{
    int16_t from = open_shared(NEWS_FILE, PC_RDWR | PC_DENY_WRITE);
    if (from < 0 && from != -PC_ENOENT)
        return -1;
    if (from < 0) {             /* no news that day: none yesterday */
        int16_t e = pc_dos_delete(YESTERDAY_FILE);
        if (e == 0 || e == -PC_ENOENT)
            return 0;
    }
    int16_t to = open_shared(YESTERDAY_FILE, PC_RDWR | PC_DENY_WRITE);
    if (to == -PC_ENOENT) {
        to = pc_dos_create_new(YESTERDAY_FILE, 0);
        if (to >= 0)
            pc_dos_close(to);
        to = open_shared(YESTERDAY_FILE, PC_RDWR | PC_DENY_WRITE);
    }
    int16_t ok = to >= 0 && (from < 0 || copy_file(from, to)) && pc_dos_write(to, "", 0) == 0;
    if (to >= 0 && pc_dos_close(to) < 0)
        ok = 0;
    if (from >= 0) {
        if (ok)         /* a write of nothing ends the file there */
            ok = pc_dos_seek(from, 0, PC_SEEK_SET) == 0 && pc_dos_write(from, "", 0) == 0;
        if (pc_dos_close(from) < 0)
            ok = 0;
    }
    return ok ? 0 : -1;
}

int16_t news_new_day(void)
{
    char today[DATE_SIZE + 1], was[DATE_SIZE];
    door_date_text(today);
    int16_t h = hold_file(NEWS_DAY_FILE);   /* one node at a time looks at the day */
    if (h < 0)
        return -1;
    int16_t got = pc_dos_read(h, was, DATE_SIZE);
    int16_t rc = 0;
    if (got == DATE_SIZE && memcmp(was, today, DATE_SIZE) == 0) {
        pc_dos_close(h);
        return 0;
    }
    if (got > 0)                /* another day's news: it becomes yesterday's */
        rc = turn_over();
    if (rc == 0 && pc_dos_seek(h, 0, PC_SEEK_SET) == 0) {
        if (pc_dos_write(h, today, DATE_SIZE) != DATE_SIZE) {
            cut_back(h, 0, 0);  /* half a date would turn the news over again */
            rc = -1;
        }
    }
    if (pc_dos_close(h) < 0)
        rc = -1;
    return rc;
}

void show_news(int16_t yesterday)
{
    struct text_reader r;
    char line[TEXT_MAX + 1];
    nl();
    pl(yesterday ? "`%  Yesterday's news`2" : "`%  The news of the day`2");
    nl();
    int16_t h = pc_dos_open(yesterday ? YESTERDAY_FILE : NEWS_FILE, PC_READ | PC_DENY_NONE);
    if (h < 0) {
        pl(yesterday ? "`2  Nothing happened yesterday." : "`2  Nothing has happened yet today.");
        return;
    }
    reader_start(&r, h, 0);
    int16_t shown = 0;
    while (!call_ending && reader_line(&r, line, sizeof line) == 1) {
        ansic(2);
        pl(line);
        shown = 1;
    }
    pc_dos_close(h);
    if (!shown && !call_ending)         /* cut to nothing at the turn of the day */
        pl(yesterday ? "`2  Nothing happened yesterday." : "`2  Nothing has happened yet today.");
}
