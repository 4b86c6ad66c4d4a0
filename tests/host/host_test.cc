/* host_test.cc -- LORDHOST's roster, its mail carried out once, and its module list, on damaged files too. */
#include <gtest/gtest.h>

#include <vector>

#include "../elderon/game_support.h"
#include "config/shared/files.h"
#include "host/host.h"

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
        struct roster_record rec = record_of(1);
        EXPECT_EQ(stats_of(rec), want) << c.line;
        EXPECT_EQ(rec.mail_read, (int32_t)file_bytes("MAIL1.DAT").size()) << c.line;
        EXPECT_EQ(stats_of(player), want) << c.line;
    }
    EXPECT_EQ(read_mail(), 0);          /* nothing new: nothing more */
    EXPECT_EQ(stats_of(record_of(1)), want);
}

TEST(HostMail, LineStillBeingWrittenWaitsForItsEnd)
{
    barak();
    int32_t exp = record_of(1).experience;
    put_file("MAIL1.DAT", "`E5");
    read_mail();
    EXPECT_EQ(record_of(1).experience, exp);
    EXPECT_EQ(record_of(1).mail_read, 0);
    put_file("MAIL1.DAT", "`E50\r\n\x1a");     /* a trailing end-of-file mark is no line */
    read_mail();
    read_mail();
    EXPECT_EQ(record_of(1).experience, exp + 50);
    EXPECT_EQ(record_of(1).mail_read, 6);
    put_file("MAIL1.DAT", "`E50\r\n`K\r\n");   /* the next append wrote over the mark */
    read_mail();
    EXPECT_EQ(record_of(1).experience, exp + 50);
    EXPECT_EQ(record_of(1).children, 1);
}

TEST(HostMail, NewFileInTheOldOnesPlaceIsReadFromItsStart)
{
    barak();
    put_file("MAIL1.DAT", "`E100\r\n`E100\r\n`E100\r\n");
    read_mail();
    put_file("MAIL1.DAT", "`K\r\n");
    read_mail();
    EXPECT_EQ(record_of(1).children, 1);
    EXPECT_EQ(record_of(1).mail_read, 4);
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
    EXPECT_EQ(record_of(1).mail_read, (int32_t)mail.size());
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
    EXPECT_EQ(read_mail(), 0);
    EXPECT_EQ(record_of(1).children, 0);
    pc_dos_close(other);
    read_mail();
    EXPECT_EQ(record_of(1).children, 1);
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
    /* A damaged record is nobody's: it is passed over, never found. */
    roster = file_bytes(ROSTER_FILE);
    roster[ROSTER_SIZE + 32] = 9;       /* Conan's number */
    put_file(ROSTER_FILE, roster);
    EXPECT_EQ(roster_login("Conan", 1), 2);
    EXPECT_EQ(player.number, 3);
}

TEST(HostModules, ListPairsItsLinesAndRunsWithTheNode)
{
    lord_machine();
    local_call();
    ASSERT_EQ(roster_login("Barak", 3), 2);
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

}  // namespace
