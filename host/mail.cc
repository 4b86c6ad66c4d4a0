/* mail.cc -- LORD's side of MAIL<n>.DAT: the mail carried out once and taken away, and the line reader. */
#include "host/host.h"

#include <stdio.h>
#include <string.h>

#include "files/files.h"
#include "door/door.h"
#include "game/game.h"
#include "pc/pc.h"

#define TEXT_MAX 160            /* a longer line is shown cut */
#define SHOW_SIZE 2048          /* what one pass keeps to show after the roster is let go */
#define PASSES_MAX 100
#define INT16_TOP 32767
#define INT32_TOP 2147483647

void reader_start(struct text_reader *r, int16_t handle, int32_t from)
{
    r->handle = handle;
    r->len = r->pos = 0;
    r->at = pc_dos_seek(handle, from, PC_SEEK_SET) == from ? from : -1;
}

int16_t reader_line(struct text_reader *r, char *out, uint16_t cap)
{
    uint16_t n = 0;
    int32_t used = 0;
    out[0] = 0;
    if (r->at < 0)
        return -1;
    for (;;) {
        if (r->pos == r->len) {
            int16_t got = pc_dos_read(r->handle, r->buf, sizeof r->buf);
            if (got < 0)
                return -1;
            if (got == 0)
                return 0;       /* a line without its end is no line */
            r->len = (uint16_t)got;
            r->pos = 0;
        }
        uint8_t c = r->buf[r->pos++];
        used++;
        if (c == '\n') {
            out[n] = 0;
            r->at += used;
            return 1;
        }
        if (c == '\r' || c == 26 || c == 0)     /* line ends and the end-of-file mark are no text */
            continue;
        if (n < cap - 1)
            out[n++] = (char)c;
    }
}

/* ---- mail ---- */

enum stats { experience, gold, strength, children, charm, defence, hit_points };

struct command {
    char code;                  /* after the back-quote */
    int16_t stat;
    int16_t counted;            /* takes no number: one at a time */
    const char *what;
};

static const struct command commands[] = {
    { 'E', experience, 0, "experience" },
    { 'M', strength, 0, "strength" },
    { 'b', gold, 0, "gold" },
    { 'K', children, 1, "child" },
    { '}', charm, 1, "charm" },
    { 'D', defence, 0, "defence" },
    { ';', hit_points, 0, "hit points" },
};

struct show_list {
    char text[SHOW_SIZE];
    uint16_t used;
};

static int32_t add32(int32_t v, int32_t d)
{
    return v > INT32_TOP - d ? INT32_TOP : v + d;
}

static int16_t add16(int16_t v, int32_t d)
{
    int32_t s = (int32_t)v + (d > INT16_TOP ? INT16_TOP : d);
    return (int16_t)(s > INT16_TOP ? INT16_TOP : s);
}

static void keep(struct show_list *s, const char *text)
{
    uint16_t n = (uint16_t)strlen(text);
    if (s->used + n + 1 > SHOW_SIZE)
        return;
    memcpy(s->text + s->used, text, n + 1);
    s->used = (uint16_t)(s->used + n + 1);
}

/* The amount of a command line: 1 for a counted one, else its 1 to 9 digits; -1 when no command. */
static int32_t amount(const struct command *c, const char *rest)
{
    int32_t v = 0;
    int16_t digits = 0;
    if (c->counted)
        return *rest ? -1 : 1;
    for (; *rest; rest++, digits++) {
        if (*rest < '0' || *rest > '9' || digits == 9)
            return -1;
        v = v * 10 + (*rest - '0');
    }
    return digits ? v : -1;
}

/* Applies a command line to rec and keeps what it gave; 0 when the line is text. */
static int16_t carry_out(struct roster_record *rec, const char *line, struct show_list *s)
{
    if (line[0] != '`' || !line[1])
        return 0;
    const struct command *c = 0;
    for (uint16_t i = 0; i < sizeof commands / sizeof commands[0]; i++)
        if (commands[i].code == line[1])
            c = &commands[i];
    int32_t n = c ? amount(c, line + 2) : -1;
    if (n < 0)
        return 0;
    switch (c->stat) {
    case experience: rec->experience = add32(rec->experience, n); break;
    case gold: rec->gold = add32(rec->gold, n); break;
    case strength: rec->strength = add16(rec->strength, n); break;
    case children: rec->children = add16(rec->children, n); break;
    case charm: rec->charm = add16(rec->charm, n); break;
    case defence: rec->defence = add16(rec->defence, n); break;
    default: rec->hit_points = add16(rec->hit_points, n); break;
    }
    char gain[64];
    snprintf(gain, sizeof gain, "`0  You gain `%%%d`0 %s!", (int)n, c->what);
    keep(s, gain);
    return 1;
}

void taken_file(int16_t number, char *buf)
{
    snprintf(buf, 16, "MAIL%d.OLD", (int)number);
}

static int16_t gone(const char *name)
{
    int16_t e = pc_dos_delete(name);
    return e == 0 || e == -PC_ENOENT;
}

/* The mail taken and held: the player's MAIL<n>.DAT renamed, unless an
 * earlier look left one taken.  Held with writes denied, so that a module
 * that still had the old name open has finished its lines.  The handle;
 * -PC_ENOENT when there is no mail. */
static int16_t take_mail(struct roster_record *rec, const char *taken)
{
    char mail[16];
    int16_t m = open_shared(taken, PC_RDWR | PC_DENY_WRITE);    /* read-write: it can go once read */
    if (m != -PC_ENOENT)
        return m;
    mail_file(rec->number, mail);
    int16_t e = rename_shared(mail, taken);
    if (e < 0)
        return e;
    rec->mail_read = 0;
    return open_shared(taken, PC_RDWR | PC_DENY_WRITE);
}

/* One look at the mail while the roster is held: the lines of the taken
 * mail, as far as the list has room, carried out and counted in one record
 * write.  Once all of it is carried out the count says so (-1) before the
 * file goes, so a stop at any step neither pays a line twice nor loses one.
 * 1 when mail was taken, 0 when there was none, -1 when nothing could be done. */
static int16_t mail_pass(struct show_list *s)
{
    struct roster_record rec;
    struct text_reader r;
    char taken[16], line[TEXT_MAX + 1];
    int16_t rc = -1;

    s->used = 0;
    int16_t h = roster_lock();
    if (h < 0)
        return -1;
    if (roster_read(h, player.number, &rec) != 0)
        goto out;
    taken_file(rec.number, taken);
    if (rec.mail_read < 0) {    /* carried out before; its file had not gone yet */
        if (!gone(taken))
            goto out;
        rec.mail_read = 0;
        if (roster_write(h, &rec) != 0)
            goto out;
        player = rec;
    }
    {
        int16_t m = take_mail(&rec, taken);
        if (m == -PC_ENOENT) {
            rc = 0;
            goto out;
        }
        if (m < 0)
            goto out;
        int32_t len = pc_dos_length(m);
        if (len < rec.mail_read)
            rec.mail_read = 0;
        reader_start(&r, m, rec.mail_read);
        int16_t got = 0, lines = 0;
        while (s->used + TEXT_MAX + 64 < SHOW_SIZE && (got = reader_line(&r, line, sizeof line)) == 1) {
            rec.mail_read = r.at;
            lines++;
            if (!carry_out(&rec, line, s))
                keep(s, line);
        }
        pc_dos_close(m);
        if (got < 0 && !lines)
            goto out;               /* unreadable: it waits */
        if (got == 0)
            rec.mail_read = -1;     /* all of it: what follows the last line end is no line */
        if (roster_write(h, &rec) != 0) {
            s->used = 0;            /* not carried out: the mail stays as it was */
            goto out;
        }
        player = rec;
        if (rec.mail_read < 0 && gone(taken)) {
            rec.mail_read = 0;
            if (roster_write(h, &rec) == 0)
                player = rec;
        }
        rc = 1;
    }
out:
    roster_unlock(h);
    return rc;
}

int16_t read_mail(void)
{
    static struct show_list s;
    int16_t any = 0;
    for (int16_t pass = 0; pass < PASSES_MAX; pass++) {
        int16_t r = mail_pass(&s);
        if (r < 0) {
            pl("`4  Your mail cannot be read just now: it waits for your next visit.");
            return -1;
        }
        if (r == 0)
            break;
        if (!s.used)
            continue;
        if (!any) {
            nl();
            pl("`%  You have mail:");
            any = 1;
        }
        for (uint16_t at = 0; at < s.used; at = (uint16_t)(at + strlen(s.text + at) + 1)) {
            ansic(2);
            pl(s.text + at);
        }
    }
    return 0;
}
