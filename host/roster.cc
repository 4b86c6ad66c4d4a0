/* roster.cc -- ROSTER.DAT: fixed 64-byte records, read and written only while held against other nodes. */
#include "host/host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "files/files.h"
#include "pc/pc.h"

// Keeps the player roster as an array of fixed-size records in one file, record n standing at (n -
// 1) * ROSTER_SIZE. roster_lock opens the file with others denied, and its handle is what
// roster_read, roster_write and roster_find work through until roster_unlock closes it.
// roster_login runs that whole sequence for a name, adding a record if none matches, and leaves
// the result in player.
static_assert(sizeof(struct roster_record) == ROSTER_SIZE, "roster record layout");

struct roster_record player;

/* The roster and the day's news are held at every login, a look and a
 * write long, so at a burst of logins many nodes want them at once: each
 * node retries after waits of its own drawing, so that none keeps meeting
 * the others' turns, and for longer than other shared files are waited
 * for before the caller hears they are out of reach. */
#define HOLD_WAIT_MS 20000
#define HOLD_STEP_MIN_MS 10
#define HOLD_STEP_SPAN_MS 60    /* a retry comes 10 to 69 ms after the last */

static uint32_t hold_draw;

static uint16_t hold_step(void)
{
    if (!hold_draw) {           /* nodes started together still draw apart */
        uint8_t h, m, s, hund;
        pc_dos_time(&h, &m, &s, &hund);
        hold_draw = (uint32_t)atoi(node_text) * 7919u + (uint32_t)s * 100u + hund + 1u;
    }
    hold_draw = hold_draw * 22695477u + 1u;
    return (uint16_t)(HOLD_STEP_MIN_MS + (hold_draw >> 16) % HOLD_STEP_SPAN_MS);
}

static int16_t open_held(const char *name)
{
    int16_t h = pc_dos_open(name, PC_RDWR | PC_DENY_ALL);
    for (uint16_t waited = 0; h == -PC_ESHARE && waited < HOLD_WAIT_MS;) {
        uint16_t step = hold_step();
        pc_delay_ms(step);
        waited = (uint16_t)(waited + step);
        h = pc_dos_open(name, PC_RDWR | PC_DENY_ALL);
    }
    return h;
}

int16_t hold_file(const char *name)
{
    for (int16_t i = 0; i < 3; i++) {
        int16_t h = open_held(name);
        if (h != -PC_ENOENT)
            return h;
        h = pc_dos_create_new(name, 0);     /* never truncates one another node has just made */
        if (h >= 0)
            pc_dos_close(h);
        else if (h != -PC_EEXIST)
            return h;
    }
    return -PC_ENOENT;
}

int16_t roster_lock(void)
{
    int16_t h = hold_file(ROSTER_FILE);
    return h >= 0 ? h : -1;
}

void roster_unlock(int16_t h)
{
    if (h >= 0)
        pc_dos_close(h);
}

static int16_t whole(const struct roster_record *rec)
{
    return rec->name[0] && !rec->name[ROSTER_NAME_MAX] ? 1 : 0;
}

/* A record's place is its number: one whose number field says otherwise
 * (damaged, edited by hand) is still its player's, or the player would be
 * added a second time; the next write puts the number right. */
int16_t roster_read(int16_t h, int16_t number, struct roster_record *out)
{
    int32_t at = (int32_t)(number - 1) * ROSTER_SIZE;
    if (number < 1 || pc_dos_seek(h, at, PC_SEEK_SET) != at)
        return -1;
    if (pc_dos_read(h, out, ROSTER_SIZE) != ROSTER_SIZE || !whole(out))
        return -1;
    out->number = number;
    return 0;
}

int16_t roster_write(int16_t h, const struct roster_record *rec)
{
    int32_t at = (int32_t)(rec->number - 1) * ROSTER_SIZE;
    int32_t len = pc_dos_length(h);
    if (rec->number < 1 || len < 0 || pc_dos_seek(h, at, PC_SEEK_SET) != at)
        return -1;
    if (pc_dos_write(h, rec, ROSTER_SIZE) == ROSTER_SIZE)
        return 0;
    // Only a write that would have lengthened the file is undone: with len 128, record 3 starts at
    // 128 and ends at 192. A failed rewrite of an existing record leaves the length alone.
    if (at + ROSTER_SIZE > len)
        cut_back(h, at, at);    /* a new record that did not go in whole goes again */
    return -1;
}

static int16_t same_name(const char *a, const char *b)
{
    for (;; a++, b++) {
        char x = (*a >= 'a' && *a <= 'z') ? (char)(*a - 32) : *a;
        char y = (*b >= 'a' && *b <= 'z') ? (char)(*b - 32) : *b;
        if (x != y)
            return 0;
        if (!x)
            return 1;
    }
}

/* Records read per DOS call while the roster is searched (4096 bytes),
 * from the heap: the roster is held by this node meanwhile, and a DOS call
 * costs far more than the bytes it brings. */
#define ROSTER_BLOCK 64

int16_t roster_find(int16_t h, const char *name, struct roster_record *out)
{
    int32_t len = pc_dos_length(h);
    if (len < 0)
        return -1;
    int16_t records = (int16_t)(len / ROSTER_SIZE > ROSTER_MAX ? ROSTER_MAX : len / ROSTER_SIZE);
    uint8_t *block = (uint8_t *)malloc(ROSTER_BLOCK * ROSTER_SIZE);
    uint8_t *buf = block ? block : (uint8_t *)out;     /* no heap: a record per read */
    int16_t room = block ? ROSTER_BLOCK : 1, found = 0;
    for (int16_t n = 1; n <= records && !found;) {
        int16_t want = records - n + 1 < room ? (int16_t)(records - n + 1) : room;
        int32_t at = (int32_t)(n - 1) * ROSTER_SIZE;
        if (pc_dos_seek(h, at, PC_SEEK_SET) != at)
            break;
        int16_t got = pc_dos_read(h, buf, (uint16_t)(want * ROSTER_SIZE)) / ROSTER_SIZE;
        if (got <= 0)
            break;
        for (int16_t i = 0; i < got && !found; i++) {
            if (buf != (uint8_t *)out)
                memcpy(out, buf + i * ROSTER_SIZE, ROSTER_SIZE);
            if (whole(out) && same_name(out->name, name)) {
                out->number = (int16_t)(n + i);
                found = out->number;
            }
        }
        n = (int16_t)(n + got);
    }
    free(block);
    return found;
}

void mail_file(int16_t number, char *buf)
{
    snprintf(buf, 16, "MAIL%d.DAT", (int)number);
}

static void new_player(struct roster_record *rec, int16_t number, const char *name, int16_t graphics)
{
    memset(rec, 0, sizeof *rec);
    // The memset before this leaves name[ROSTER_NAME_MAX] zero, which whole() insists on.
    strncpy(rec->name, name, ROSTER_NAME_MAX);
    rec->number = number;
    rec->graphics_level = graphics;
    rec->experience = 1;
    rec->gold = 500;
    rec->strength = 10;
    rec->charm = 1;
    rec->defence = 1;
    rec->hit_points = 20;
}

/* Mail left to an earlier player of that number is not this one's. */
static void drop_old_mail(int16_t number)
{
    char name[16];
    mail_file(number, name);
    pc_dos_delete(name);
    taken_file(number, name);
    pc_dos_delete(name);
}

int16_t roster_login(const char *name, int16_t graphics_level)
{
    struct roster_record rec;
    int16_t h = roster_lock();
    if (h < 0)
        return -1;
    int16_t n = roster_find(h, name, &rec);
    int16_t rc = 1;
    if (n == 0) {
        /* A new record goes at the next whole-record place, over a cut one. */
        int32_t len = pc_dos_length(h);
        int32_t count = len / ROSTER_SIZE;
        if (len < 0) {
            n = -1;
        } else if (count >= ROSTER_MAX) {
            n = -3;
        } else {
            new_player(&rec, (int16_t)(count + 1), name, graphics_level);
            n = roster_write(h, &rec) == 0 ? rec.number : -2;
            if (n > 0)
                drop_old_mail(rec.number);
            rc = 2;
        }
    }
    roster_unlock(h);
    if (n < 0)
        return n;
    player = rec;
    return rc;
}
