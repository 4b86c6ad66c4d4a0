/* lordhost.cc -- fuzz targets for LORDHOST's readers, one chosen by FUZZ_LORDHOST at
 * build time:
 *   mail      byte 0 says where the mail lies (MAIL1.DAT, a MAIL1.OLD an
 *             earlier look took, or both, the rest split in two), byte 1 the
 *             roster's count of what was carried out (255: all); the rest is
 *             the mail.  The look carries every line out once: nothing is
 *             left, no stat goes down, and a second look changes nothing.
 *   roster    byte 0 picks the name that logs in, the rest is ROSTER.DAT.
 *             A name found changes nothing; a new one goes after the last
 *             whole record, changes nothing before it and is found again.
 *   hostlist  the input is 3RDPARTY.DAT as the town's menu lists it.
 *   news      bit 0 of byte 0: a NEWSDAY.DAT of bytes 1-8; the rest is
 *             LOGNOW.TXT.  The reader gives one line per line end, whole and
 *             without control bytes; the turn of the day moves the news
 *             whole, or leaves it where it was on the same day. */
#include <string.h>

#include "files/files.h"
#include "door/door.h"
#include "fuzz/fuzz.h"
#include "game/game.h"
#include "host/host.h"
#include "pc/pc.h"

#define MAIL 1
#define ROSTER 2
#define HOSTLIST 3
#define NEWS 4

#ifndef FUZZ_LORDHOST
#define FUZZ_LORDHOST MAIL
#endif

static struct roster_record record_1(void)
{
    struct roster_record rec;
    memset(&rec, 0, sizeof rec);
    int16_t h = roster_lock();
    if (h < 0 || roster_read(h, 1, &rec) != 0)
        fuzz_fail("the player's record does not read back");
    roster_unlock(h);
    return rec;
}

static int went_down(const struct roster_record &a, const struct roster_record &b)
{
    return b.experience < a.experience || b.gold < a.gold || b.strength < a.strength ||
           b.children < a.children || b.charm < a.charm || b.defence < a.defence ||
           b.hit_points < a.hit_points;
}

static void fuzz_mail(const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
    if (roster_login("Barak", 3) != 2)
        fuzz_fail("a new player on a roomy disk was not added");
    const std::string mail((const char *)data + 2, size - 2);
    size_t half = mail.size() / 2;
    switch (data[0] % 3) {
    case 0: fuzz_put("MAIL1.DAT", mail); break;
    case 1: fuzz_put("MAIL1.OLD", mail); break;
    default:
        fuzz_put("MAIL1.OLD", mail.substr(0, half));
        fuzz_put("MAIL1.DAT", mail.substr(half));
    }
    struct roster_record rec = record_1();
    rec.mail_read = data[1] == 255 ? -1 : data[1];
    int16_t h = roster_lock();
    if (roster_write(h, &rec) != 0)
        fuzz_fail("the record was not written");
    roster_unlock(h);

    call_ending = 1;            /* every pause goes by */
    if (read_mail() != 0)
        fuzz_fail("the mail on a roomy disk was not read");
    struct roster_record after = record_1();
    if (went_down(rec, after))
        fuzz_fail("a stat went down");
    size_t ends = 0;
    for (char c : mail)
        ends += c == '\n';
    if ((size_t)(after.children - rec.children) > ends || (size_t)(after.charm - rec.charm) > ends)
        fuzz_fail("more gifts than lines");
    if (fuzz_file("MAIL1.DAT") != "<missing>" || fuzz_file("MAIL1.OLD") != "<missing>" || after.mail_read != 0)
        fuzz_fail("read mail was left");
    if (read_mail() != 0 || memcmp(&after, &player, sizeof after) != 0)
        fuzz_fail("a second look changed the player");
    struct roster_record again = record_1();
    if (memcmp(&after, &again, sizeof after) != 0)
        fuzz_fail("a second look changed the roster");
}

static void fuzz_roster(const uint8_t *data, size_t size)
{
    static const char *const names[] = {"Barak", "bARAK", "Conan", "A", "Xena the Warrior Princess of Ol"};
    if (size < 1)
        return;
    const char *name = names[data[0] % 5];
    const std::string old((const char *)data + 1, size - 1);
    fuzz_put(ROSTER_FILE, old);
    int16_t rc = roster_login(name, 1);
    const std::string now = fuzz_file(ROSTER_FILE);
    if (rc == 1) {
        if (now != old)
            fuzz_fail("a player found changed the roster");
    } else if (rc == 2) {
        size_t at = (size_t)(player.number - 1) * ROSTER_SIZE;
        if (at != old.size() / ROSTER_SIZE * ROSTER_SIZE || now.size() != at + ROSTER_SIZE ||
            now.compare(0, at, old, 0, at) != 0)
            fuzz_fail("a new record not after the last whole one");
    } else {
        fuzz_fail("the roster on a roomy disk was not read");
    }
    if (strlen(player.name) > ROSTER_NAME_MAX || !player.name[0])
        fuzz_fail("the player's name past its capacity");
    int16_t number = player.number;
    if (roster_login(name, 1) != 1 || player.number != number)
        fuzz_fail("the player is not found again");
}

static void fuzz_hostlist(const uint8_t *data, size_t size)
{
    fuzz_put("3RDPARTY.DAT", data, size);
    int16_t n = module_count();
    if (n < 0 || n > MODULES_MAX)
        fuzz_fail("more places than the menu has keys");
    for (int16_t k = 1; k <= n; k++)
        if (!module_name(k)[0] || strlen(module_name(k)) > LINE_BUF_SIZE)
            fuzz_fail("a place without a name, or past the list");
    if (module_name(0)[0] || module_name((int16_t)(n + 1))[0])
        fuzz_fail("a place outside the list");
}

static void fuzz_news(const uint8_t *data, size_t size)
{
    if (size < 9)
        return;
    const std::string news((const char *)data + 9, size - 9);
    fuzz_put(NEWS_FILE, news);
    struct text_reader r;
    char line[40];
    int16_t h = pc_dos_open(NEWS_FILE, PC_READ | PC_DENY_NONE);
    reader_start(&r, h, 0);
    size_t lines = 0;
    int16_t got;
    while ((got = reader_line(&r, line, sizeof line)) == 1) {
        lines++;
        for (const char *p = line; *p; p++)
            if (*p == '\r' || *p == '\n' || *p == 26)
                fuzz_fail("a line end or the end-of-file mark in a line");
        if (strlen(line) >= sizeof line)
            fuzz_fail("a line past its capacity");
    }
    pc_dos_close(h);
    size_t ends = 0, last = 0;
    for (size_t i = 0; i < news.size(); i++)
        if (news[i] == '\n')
            ends++, last = i + 1;
    if (got != 0 || lines != ends || r.at != (int32_t)last)
        fuzz_fail("the reader did not give each whole line once");

    call_ending = 1;
    show_news(0);
    if (data[0] & 1)
        fuzz_put(NEWS_DAY_FILE, data + 1, 8);
    std::string day = fuzz_file(NEWS_DAY_FILE);
    char today[9];
    door_date_text(today);
    if (news_new_day() != 0)
        fuzz_fail("the day was not turned on a roomy disk");
    if (fuzz_file(NEWS_DAY_FILE) != today)
        fuzz_fail("the day kept is not today");
    int same = day == "<missing>" || day.empty() || day == today;
    if (fuzz_file(same ? NEWS_FILE : YESTERDAY_FILE) != news)
        fuzz_fail("the news was not kept whole");
    std::string now = fuzz_file(NEWS_FILE);
    if (!same && now != "<missing>" && !now.empty())   /* cut to nothing at the turn */
        fuzz_fail("yesterday's news stayed today's");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_fresh();
    switch (FUZZ_LORDHOST) {
    case MAIL: fuzz_mail(data, size); break;
    case ROSTER: fuzz_roster(data, size); break;
    case HOSTLIST: fuzz_hostlist(data, size); break;
    default: fuzz_news(data, size); break;
    }
    return 0;
}
