/* host_test.cc -- LORDHOST's roster, its mail carried out once and taken away, its news and its module list, on damaged files too. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "../elderon/game_support.h"
#include "files/files.h"
#include "host/host.h"
#include "pc/sim/uart.h"

namespace {

struct stats {
    int32_t experience, gold;
    int16_t strength, children, charm, defence, hit_points;
    bool operator==(const stats &o) const
    {
        return experience == o.experience && gold == o.gold && strength == o.strength &&
               children == o.children && charm == o.charm && defence == o.defence &&
               hit_points == o.hit_points;
    }
};

std::ostream &operator<<(std::ostream &os, const stats &s)
{
    return os << "{exp " << s.experience << ", gold " << s.gold << ", str " << s.strength << ", kids "
              << s.children << ", charm " << s.charm << ", def " << s.defence << ", hp " << s.hit_points
              << "}";
}

struct roster_record record_of(int16_t number)
{
    struct roster_record rec;
    memset(&rec, 0, sizeof rec);
    int16_t h = roster_lock();
    EXPECT_GE(h, 0);
    EXPECT_EQ(roster_read(h, number, &rec), 0);
    roster_unlock(h);
    return rec;
}

stats stats_of(const struct roster_record &r)
{
    return {r.experience, r.gold, r.strength, r.children, r.charm, r.defence, r.hit_points};
}

/* A local call in a fresh LORD directory, Barak logged in as player 1. */
void barak(void)
{
    lord_machine();
    local_call();
    ASSERT_EQ(roster_login("Barak", 3), 2);
    ASSERT_EQ(player.number, 1);
}

void set_mail_read(int32_t v)
{
    struct roster_record rec = record_of(1);
    rec.mail_read = v;
    int16_t h = roster_lock();
    ASSERT_EQ(roster_write(h, &rec), 0);
    roster_unlock(h);
}

/* Read mail is gone: the next gift makes a new file, with its letter. */
void mail_gone(const char *why)
{
    EXPECT_FALSE(file_there("MAIL1.DAT")) << why;
    EXPECT_FALSE(file_there("MAIL1.OLD")) << why;
    EXPECT_EQ(record_of(1).mail_read, 0) << why;
}

TEST(HostMail, EachLineIsCarriedOutOnceAsItsCommandSays)
{
    barak();
    const stats none = {0, 0, 0, 0, 0, 0, 0};
    static const struct { const char *line; stats gain; } cases[] = {
        {"`E10000", {10000, 0, 0, 0, 0, 0, 0}},
        {"`M20", {0, 0, 20, 0, 0, 0, 0}},
        {"`b2000000", {0, 2000000, 0, 0, 0, 0, 0}},
        {"`K", {0, 0, 0, 1, 0, 0, 0}},
        {"`}", {0, 0, 0, 0, 1, 0, 0}},
        {"`D20", {0, 0, 0, 0, 0, 20, 0}},
        {"`;20", {0, 0, 0, 0, 0, 0, 20}},
        {"`!         -=  `3A letter from the `%Elderon`3! `!=-", none},   /* text */
        {"`E", none},                   /* no amount */
        {"`E12x", none},
        {"`E1234567890", none},         /* more than 9 digits */
        {"`K2", none},                  /* a child comes alone */
        {"`}1", none},
        {"E10000", none},
        {"`", none},
    };
    stats want = stats_of(record_of(1));
    for (const auto &c : cases) {
        add_line("MAIL1.DAT", c.line);
        EXPECT_EQ(read_mail(), 0);
        want.experience += c.gain.experience;
        want.gold += c.gain.gold;
        want.strength += c.gain.strength;
        want.children += c.gain.children;
        want.charm += c.gain.charm;
        want.defence += c.gain.defence;
        want.hit_points += c.gain.hit_points;
        EXPECT_EQ(stats_of(record_of(1)), want) << c.line;
        EXPECT_EQ(stats_of(player), want) << c.line;
        mail_gone(c.line);
    }
    EXPECT_EQ(read_mail(), 0);          /* nothing new: nothing more */
    EXPECT_EQ(stats_of(record_of(1)), want);
}

TEST(HostMail, GiftAfterTheMailWasReadComesWithTheLetterAgain)
{
    barak();
    player_info.player_number = 1;
    ASSERT_EQ(write_gift("`E10000", "`%  The Elderon `2gave `3Barak`3 more Experiance!"), 0);
    read_mail();
    ASSERT_EQ(write_gift("`E10000", "`%  The Elderon `2gave `3Barak`3 more Experiance!"), 0);
    std::string mail = file_bytes("MAIL1.DAT");
    EXPECT_EQ(mail.find("`!         -=  `3A letter from the `%Elderon"), 0u) << mail;
    read_mail();
    EXPECT_EQ(record_of(1).experience, 1 + 20000);
    mail_gone("the second gift");
}

TEST(HostMail, WhatFollowsTheLastLineEndIsNoLine)
{
    barak();
    int32_t exp = record_of(1).experience;
    static const struct { const char *file; int32_t gain; } cases[] = {
        {"`E5", 0},                     /* cut short by a failed write */
        {"`E50\r\n\x1a", 50},          /* a trailing end-of-file mark */
        {"`E50\r\n`E7", 50},
        {"`E50\r\n`K\r\n", 50},
        {"", 0},
    };
    for (const auto &c : cases) {
        put_file("MAIL1.DAT", c.file);
        EXPECT_EQ(read_mail(), 0);
        read_mail();
        exp += c.gain;
        EXPECT_EQ(record_of(1).experience, exp) << c.file;
        mail_gone(c.file);
    }
}

/* A mail or news file cut in the middle of a line: the gift's lines start
 * a line of their own, so its command is carried out and the news reads. */
TEST(HostMail, GiftAfterACutLineIsStillCarriedOut)
{
    barak();
    player_info.player_number = 1;
    put_file("MAIL1.DAT", "`2  A tip cut sh");
    put_file("LOGNOW.TXT", "`2  News cut sh");
    ASSERT_EQ(write_gift("`E10000", "`%  The Elderon `2gave `3Barak`3 more Experiance!"), 0);
    EXPECT_EQ(file_bytes("MAIL1.DAT"), "`2  A tip cut sh\r\n`E10000\r\n");
    EXPECT_EQ(file_bytes("LOGNOW.TXT").find("`2  News cut sh\r\n`%  The Elderon `2gave"), 0u);
    EXPECT_EQ(read_mail(), 0);
    EXPECT_EQ(record_of(1).experience, 1 + 10000);
    mail_gone("the gift after a cut line");
}

/* Each state a look can stop in (the host's machine switched off, say):
 * the next look pays every line once. */
TEST(HostMail, LookStoppedAtAnyStepNeitherPaysTwiceNorLosesALine)
{
    static const struct {
        const char *taken, *mail;
        int32_t mail_read, gain;
    } cases[] = {
        {"`E100\r\n`E20\r\n", "`E3\r\n", 0, 123},   /* taken, not carried out; a gift since */
        {"`E100\r\n`E20\r\n", "`E3\r\n", 7, 23},    /* its first line carried out */
        {"`E100\r\n`E20\r\n", "`E3\r\n", -1, 3},    /* all carried out, the file not gone */
        {0, "`E3\r\n", -1, 3},                          /* gone, the count not put back */
        {"`E100\r\n", 0, 0, 100},
        {"`E100\r\n", 0, 999, 100},                     /* a count past its end: read from the start */
    };
    for (const auto &c : cases) {
        barak();
        if (c.taken)
            put_file("MAIL1.OLD", c.taken);
        if (c.mail)
            put_file("MAIL1.DAT", c.mail);
        set_mail_read(c.mail_read);
        EXPECT_EQ(read_mail(), 0);
        EXPECT_EQ(record_of(1).experience, 1 + c.gain) << c.mail_read;
        mail_gone(c.taken ? c.taken : "none taken");
    }
}

TEST(HostMail, LongLinesAndManyLinesAreTakenWhole)
{
    barak();
    std::string mail = std::string(500, 'x') + "\r\n";
    for (int i = 0; i < 300; i++)
        mail += "`M1\r\n";
    put_file("MAIL1.DAT", mail);
    read_mail();
    EXPECT_EQ(record_of(1).strength, 10 + 300);
    mail_gone("300 lines");
}

TEST(HostMail, MailThatCannotBeTakenAwayIsNotCarriedOut)
{
    barak();
    put_file("MAIL1.DAT", "`E10000\r\n");
    chmod("MAIL1.DAT", 0444);
    EXPECT_EQ(read_mail(), -1);
    EXPECT_NE(screen_text().find("Your mail cannot be read just now"), std::string::npos) << screen_text();
    EXPECT_EQ(read_mail(), -1);
    EXPECT_EQ(record_of(1).experience, 1);
    chmod("MAIL1.OLD", 0644);
    EXPECT_EQ(read_mail(), 0);
    EXPECT_EQ(record_of(1).experience, 10001);
    mail_gone("writable again");
}

TEST(HostMail, StatsStopAtTheirLargestValue)
{
    barak();
    struct roster_record rec = record_of(1);
    int16_t h = roster_lock();
    rec.gold = 2147000000;
    rec.strength = 32000;
    ASSERT_EQ(roster_write(h, &rec), 0);
    roster_unlock(h);
    put_file("MAIL1.DAT", "`b999999999\r\n`M999999999\r\n");
    read_mail();
    EXPECT_EQ(record_of(1).gold, 2147483647);
    EXPECT_EQ(record_of(1).strength, 32767);
}

TEST(HostMail, RosterOrMailHeldByAnotherNodeLeavesTheMailNew)
{
    barak();
    put_file("MAIL1.DAT", "`E10000\r\n");
    int16_t other = pc_dos_open(ROSTER_FILE, PC_RDWR | PC_DENY_ALL);
    ASSERT_GE(other, 0);
    EXPECT_EQ(read_mail(), -1);
    pc_dos_close(other);
    EXPECT_EQ(record_of(1).experience, 1);
    EXPECT_EQ(read_mail(), 0);
    EXPECT_EQ(record_of(1).experience, 10001);
    /* A node in the middle of an append: its lines are read once it is done. */
    add_line("MAIL1.DAT", "`K");
    other = pc_dos_open("MAIL1.DAT", PC_RDWR | PC_DENY_WRITE);
    ASSERT_GE(other, 0);
    EXPECT_EQ(read_mail(), -1);
    EXPECT_EQ(record_of(1).children, 0);
    ASSERT_EQ(pc_dos_seek(other, 0, PC_SEEK_END), 4);
    ASSERT_EQ(pc_dos_write(other, "`K\r\n", 4), 4);
    pc_dos_close(other);
    EXPECT_EQ(read_mail(), 0);
    EXPECT_EQ(record_of(1).children, 2);
    mail_gone("after the append");
}

TEST(HostRoster, NamesFindTheirRecordAndNewOnesGoAtTheEnd)
{
    barak();
    EXPECT_EQ(roster_login("bARAK", 3), 1);
    EXPECT_EQ(player.number, 1);
    EXPECT_STREQ(player.name, "Barak");
    /* A record cut short by a full disk is written over by the next player. */
    std::string roster = file_bytes(ROSTER_FILE);
    put_file(ROSTER_FILE, roster + std::string(10, 'z'));
    put_file("MAIL2.DAT", "`E10000\r\n");   /* an earlier player 2's mail */
    EXPECT_EQ(roster_login("Conan", 1), 2);
    EXPECT_EQ(player.number, 2);
    EXPECT_EQ(file_bytes(ROSTER_FILE).size(), 2u * ROSTER_SIZE);
    read_mail();
    EXPECT_EQ(record_of(2).experience, 1);
    /* A record whose number is not its place (damaged, edited by hand) is
     * still its player's: nobody is added a second time. */
    roster = file_bytes(ROSTER_FILE);
    roster[ROSTER_SIZE + 32] = 9;       /* Conan's number */
    put_file(ROSTER_FILE, roster);
    EXPECT_EQ(roster_login("Conan", 1), 1);
    EXPECT_EQ(player.number, 2);
    EXPECT_EQ(file_bytes(ROSTER_FILE).size(), 2u * ROSTER_SIZE);
}

/* The roster is searched many records a read: names are found on both
 * sides of a read's end, a damaged record among them is nobody's, and a
 * record cut short at the end is written over. */
TEST(HostRoster, LongRosterIsSearchedWholeAcrossItsReads)
{
    barak();
    std::string roster = file_bytes(ROSTER_FILE);
    for (int16_t n = 2; n <= 130; n++) {
        struct roster_record rec;
        memset(&rec, 0, sizeof rec);
        snprintf(rec.name, sizeof rec.name, "Hero %d", n);
        rec.number = n;
        roster.append((const char *)&rec, sizeof rec);
    }
    memset(&roster[64 * ROSTER_SIZE], 'x', ROSTER_NAME_MAX + 1);   /* record 65: no name's end */
    put_file(ROSTER_FILE, roster + std::string(ROSTER_SIZE - 1, 'z'));
    static const struct { const char *name; int rc, number; } cases[] = {
        {"hero 64", 1, 64}, {"Hero 66", 1, 66}, {"Hero 128", 1, 128}, {"Hero 129", 1, 129},
        {"Hero 130", 1, 130}, {"Barak", 1, 1}, {"Hero 65", 2, 131}, {"Conan", 2, 132},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(roster_login(c.name, 1), c.rc) << c.name;
        EXPECT_EQ(player.number, c.number) << c.name;
    }
    EXPECT_EQ(file_bytes(ROSTER_FILE).size(), 132u * ROSTER_SIZE);
}

TEST(HostRoster, NewRecordThatDoesNotGoInWholeIsCutBackAndSaidSo)
{
    barak();
    disk_full_at(ROSTER_SIZE + 30);
    EXPECT_EQ(roster_login("Conan", 1), -2);
    EXPECT_EQ(file_bytes(ROSTER_FILE).size(), (size_t)ROSTER_SIZE);
    EXPECT_EQ(roster_login("Barak", 3), 1);     /* the records there are read as before */
}

/* A full roster is no lock held by another node: it says so, and a
 * player already on it still comes in. */
TEST(HostRoster, FullRosterTakesNoNewNameButItsOwn)
{
    barak();
    ASSERT_EQ(truncate(ROSTER_FILE, (off_t)ROSTER_MAX * ROSTER_SIZE), 0);
    EXPECT_EQ(roster_login("Conan", 1), -3);
    EXPECT_EQ(roster_login("Barak", 3), 1);
    EXPECT_EQ(file_bytes(ROSTER_FILE).size(), (size_t)ROSTER_MAX * ROSTER_SIZE);
}

/* The news of a day is turned over at the first login of the next day, by
 * one node; NEWSDAY.DAT holds the day. */
TEST(HostNews, NewDayTurnsTheNewsOverOnce)
{
    lord_machine("2026-03-05T23:59:00");
    local_call();
    put_file("LOGNOW.TXT", "the day before\r\n");
    EXPECT_EQ(news_new_day(), 0);               /* no day kept yet: the news is today's */
    EXPECT_EQ(file_bytes("LOGNOW.TXT"), "the day before\r\n");
    add_line("LOGNOW.TXT", "the 5th");
    EXPECT_EQ(news_new_day(), 0);
    ASSERT_EQ(sim_clock_set("2026-03-06T00:00:05"), 0);
    put_file("LOGYEST.TXT", "the 4th\r\n");
    EXPECT_EQ(news_new_day(), 0);
    EXPECT_EQ(file_bytes("LOGYEST.TXT"), "the day before\r\nthe 5th\r\n");
    EXPECT_EQ(file_bytes("LOGNOW.TXT"), "");
    show_news(0);
    EXPECT_NE(screen_text().find("Nothing has happened yet today."), std::string::npos);
    EXPECT_EQ(file_bytes(NEWS_DAY_FILE), "03/06/26");
    add_line("LOGNOW.TXT", "the 6th");
    EXPECT_EQ(news_new_day(), 0);               /* the same day again: nothing moves */
    EXPECT_EQ(file_bytes("LOGNOW.TXT"), "the 6th\r\n");
    show_news(1);
    EXPECT_NE(screen_text().find("the 5th"), std::string::npos) << screen_text();

    /* Another node holding the day: it waits, and the news stays where it
     * is until a later login turns it over. */
    ASSERT_EQ(sim_clock_set("2026-03-07T08:00:00"), 0);
    int16_t other = pc_dos_open(NEWS_DAY_FILE, PC_READ | PC_DENY_ALL);
    ASSERT_GE(other, 0);
    EXPECT_EQ(news_new_day(), -1);
    pc_dos_close(other);
    EXPECT_EQ(file_bytes("LOGNOW.TXT"), "the 6th\r\n");
    EXPECT_EQ(file_bytes(NEWS_DAY_FILE), "03/06/26");

    /* Nodes showing today's and yesterday's news (a long file at line
     * speed) keep them open: the news turns over all the same, at once. */
    int16_t today = pc_dos_open("LOGNOW.TXT", PC_READ | PC_DENY_NONE);
    int16_t before = pc_dos_open("LOGYEST.TXT", PC_READ | PC_DENY_NONE);
    ASSERT_GE(today, 0);
    ASSERT_GE(before, 0);
    uint64_t t0 = sim_now_us();
    EXPECT_EQ(news_new_day(), 0);
    EXPECT_LT(sim_now_us() - t0, 100000u);     /* machine time: no wait for the readers */
    pc_dos_close(today);
    pc_dos_close(before);
    EXPECT_EQ(file_bytes("LOGYEST.TXT"), "the 6th\r\n");
    EXPECT_EQ(file_bytes("LOGNOW.TXT"), "");
    EXPECT_EQ(file_bytes(NEWS_DAY_FILE), "03/07/26");

    /* A day with no news leaves no news of yesterday. */
    ASSERT_EQ(sim_clock_set("2026-03-08T08:00:00"), 0);
    unlink("LOGNOW.TXT");
    EXPECT_EQ(news_new_day(), 0);
    EXPECT_FALSE(file_there("LOGYEST.TXT"));
}

TEST(HostModules, ListPairsItsLinesAndRunsWithTheNode)
{
    lord_machine();
    local_call();
    ASSERT_EQ(roster_login("Barak", 1), 2);
    player_info.graphics_level = 3;     /* this call has colour; the player's first had not */
    strcpy(node_text, "7");
    put_file("3RDPARTY.DAT",
             "\r\nNOSUCH.EXE C:\\NODE*\\DOOR.SYS *\r\n`2The `%Nowhere\r\n\r\n"
             "OTHER.EXE *\r\n\r\n" + std::string("LONG.EXE ") + std::string(150, 'a') + " *\r\nLong\r\n");
    ASSERT_EQ(module_count(), 3);
    EXPECT_STREQ(module_name(1), "`2The `%Nowhere");
    EXPECT_STREQ(module_name(2), "OTHER.EXE *");      /* no name line: the command shows */
    run_module(3);                      /* too long for a command tail: never run */
    EXPECT_FALSE(file_there("INFO.7"));
    put_file("MAIL1.DAT", "`K\r\n");
    run_module(1);                      /* no such program: it could not be started */
    EXPECT_EQ(file_bytes("INFO.7"), "1\r\n3\r\nSysop Tester\r\n7\r\n" +
                                        std::to_string(caller_info.minutes_granted) + "\r\nBarak\r\n");
    EXPECT_NE(screen_text().find("could not be started"), std::string::npos) << screen_text();
    EXPECT_EQ(record_of(1).children, 1);    /* the mail is read after any run */
}

TEST(HostModules, ALongLineHidesNoPlaceAfterIt)
{
    lord_machine();
    const std::string wide(3000, 'w');
    put_file("3RDPARTY.DAT", "A.EXE *\r\n`2Alpha\r\n" + wide + "\r\n" + wide + "\r\n\r\n" +
                                 std::string(3000, ' ') + "\r\nB.EXE *\r\nBeta\r\n");
    ASSERT_EQ(module_count(), 3);
    EXPECT_STREQ(module_name(1), "`2Alpha");
    EXPECT_EQ(module_name(2), std::string(80, 'w'));   /* its name, cut to the screen */
    EXPECT_STREQ(module_name(3), "Beta");
    local_call();
    run_module(2);
    EXPECT_NE(screen_text().find("too long to run"), std::string::npos);
}

/* A remote caller in town with a module to go to that never starts: the
 * host's side of a module's run, whatever the module did. */
void caller_in_town(void)
{
    lord_machine();
    remote_call();
    ASSERT_EQ(roster_login("Barak", 3), 2);
    strcpy(node_text, "2");
    put_file("3RDPARTY.DAT", "NOSUCH.EXE CHAIN.TXT *\r\nNowhere\r\n");
    ASSERT_EQ(module_count(), 1);
}

TEST(HostModules, ChainFileGivesTheModuleThisCallsCaller)
{
    caller_in_town();
    caller_info.record_number = 17;
    strcpy(caller_info.user_name, "Conan the Caller");
    caller_info.security_level = 100;
    colour_flag = 1;
    run_module(1);
    struct caller_record was = caller_info;
    memset(&caller_info, 0, sizeof caller_info);
    colour_flag = 0;
    ASSERT_EQ(read_chain_file(), 0) << file_bytes("CHAIN.TXT");
    EXPECT_EQ(caller_info.record_number, 17);
    EXPECT_STREQ(caller_info.user_name, "Conan the Caller");
    EXPECT_EQ(caller_info.security_level, 100);
    EXPECT_EQ(colour_flag, 1);
    EXPECT_STREQ(caller_info.connect_speed, was.connect_speed);
    EXPECT_STREQ(port_text.text, "COM1:");
    int16_t minutes;
    memcpy(&minutes, (const char *)&port_text + 6, 2);
    EXPECT_EQ(minutes, was.minutes_granted);
}

TEST(HostModules, CallerWhoHungUpInTheModuleEndsTheCallWithNoSecondOffHook)
{
    caller_in_town();
    line_take();
    sim_line_modem(1, 0, 1, 1, 0);      /* the caller hung up while the module ran */
    struct sim_line_event ev[32];
    int before = sim_line_events(1, ev, 32);
    run_module(1);
    EXPECT_EQ(call_ending, 1);
    EXPECT_EQ(remote_off, 1);
    EXPECT_EQ(exit_reason, 1);
    EXPECT_EQ(screen_text().find("back in town"), std::string::npos) << screen_text();
    door_close();
    EXPECT_EQ(line_take(), "") << "nothing more is sent";
    int after = sim_line_events(1, ev, 32);
    for (int i = before; i < after; i++)
        EXPECT_EQ(ev[i].dtr, 1) << "DTR dropped again at event " << i;
    EXPECT_NE(screen_text().find("Carrier lost"), std::string::npos) << screen_text();
}

}  // namespace
