/* game_visit_test.cc -- the house and the judgement: what each verdict writes to LORD's files and the ledger. */
#include <gtest/gtest.h>

#include "game_support.h"

namespace {

const std::string crlf = "\r\n";
const std::string letter = "`!         -=  `3A letter from the `%Elderon`3! `!=-\r\n";
const std::string separator = "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";

/* One local call per test, player 3 at graphics level 3. */
void open_call(const char *name = "Barak")
{
    lord_machine();
    local_call();
    // The player number picks the mail file, here MAIL3.DAT, and is part of the ledger record the
    // tests compare with.
    player_info.player_number = 3;
    player_info.graphics_level = 3;
    strcpy(player_info.player_name, name);
}

/* The house at a given time of day: with the keys typed ahead, every draw of
 * the judgement falls in that same second of the manual clock. */
std::string house_at(const char *clock, const char *keys)
{
    // ADD_FAILURE rather than an ASSERT, because gtest's fatal checks return without a value and
    // this function returns a string.
    if (sim_clock_set(clock) != 0)
        ADD_FAILURE() << "clock " << clock;
    // Cleared first, so the text returned holds nothing from an earlier visit in the same test.
    clear_screen();
    sim_keys_text(keys);
    visit_house();
    return screen_text();
}

TEST(GameVisit, WorthyPlayerWithoutMailGetsTheLetterTheGiftAndTheNews)
{
    open_call();
    /* 10:00:00 draws 8: object 3, verdict 8, tip 2 */
    std::string screen = house_at("2026-03-05T10:00:00", "w    ");
    EXPECT_NE(screen.find("Ahhh.. my Deck of Cards says that you are worthy!"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find(" You GAIN 10,000 Experiance!"), std::string::npos) << screen;
    // Whole files are compared, so the order counts as well: the letter's heading, its tip, then
    // the command line that carries the gift.
    EXPECT_EQ(file_bytes("MAIL3.DAT"),
              letter + "`2  Enter the Krovan Tavern.  It's good for you!\r\n" + "`E10000\r\n");
    EXPECT_EQ(file_bytes("LOGNOW.TXT"),
              "`%  The Elderon `2gave `3Barak`3 more Experiance!\r\n" + separator);
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 3, 5));
}

TEST(GameVisit, EachQuestionGrantsItsOwnGift)
{
    static const struct { const char *key, *command, *gain, *gift; } cases[] = {
        {"W", "`E10000", "10,000 Experiance!", "more Experiance"},
        {"S", "`M20", "20 Strength!", "more Strength"},
        {"M", "`b2000000", "2,000,000 Gold!", "Gold"},
        {"K", "`K", "a Child!", "a kid"},
        {"B", "`}", "1 CHARM!", "some Beauty"},
        {"D", "`D20", "20 Defence!", "more Defence"},
        {"L", "`;20", "20 Hit Points!", "more Life"},
    };
    // A name with a colour code of its own goes into the news unchanged, which gives "`3`4Rex`3"
    // there.
    open_call("`4Rex");
    for (const auto &c : cases) {
        put_file("MAIL3.DAT", "old\r\n\x1a");     /* mail waiting: no letter, Ctrl-Z replaced */
        put_file("LOGNOW.TXT", "news\r\n\x1a");
        // Each case plays on the same day; with the ledger of the case before, the player would be
        // refused at the door.
        unlink(LEDGER_FILE);
        std::string screen = house_at("2026-03-05T10:00:00", (std::string(c.key) + "    ").c_str());
        EXPECT_EQ(file_bytes("MAIL3.DAT"), std::string("old\r\n") + c.command + crlf) << c.key;
        EXPECT_EQ(file_bytes("LOGNOW.TXT"), std::string("news\r\n`%  The Elderon `2gave `3`4Rex`3 ") +
                                                c.gift + "!\r\n" + separator)
            << c.key;
        EXPECT_NE(screen.find(std::string("You GAIN ") + c.gain), std::string::npos) << c.key;
    }
}

TEST(GameVisit, UnwritableNewsCostsOnlyTheGiftLine)
{
    open_call();
    // A directory of that name cannot be opened for writing, so the news fails while the mail and
    // the ledger still work.
    mkdir("LOGNOW.TXT", 0755);          /* there, but no file DOS can write */
    std::string screen = house_at("2026-03-05T10:00:00", "w    ");
    EXPECT_NE(screen.find("You GAIN 10,000 Experiance!"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Magically, you are back at the bottom of the mountain."), std::string::npos);
    EXPECT_EQ(file_bytes("MAIL3.DAT").substr(letter.size()),
              "`2  Enter the Krovan Tavern.  It's good for you!\r\n`E10000\r\n");
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 3, 5));
}

/* A gift is all or nothing: no mail without the day on record, no news
 * without the mail, and a file that cannot take its lines whole is left as
 * it was; the sysop is told which file it was. */
TEST(GameVisit, FilesThatCannotBeWrittenCostTheGiftNotTheRecords)
{
    // 93 bytes, so under a limit of 100 the gift line cannot fit. The closing Ctrl-Z is there to
    // show that a failed append puts back even the byte it would have replaced.
    const std::string news = std::string(90, 'n') + "\r\n\x1a";
    const std::string full_mail = std::string(88, 'm') + "\r\n";  /* with the ledger's 36: 9 short */
    static const struct {
        const char *name, *unwritten;
        // The largest size a file may grow to, 0 for no limit. It holds for one file at a time: 90
        // bytes of mail and the 9 of "`E10000" with its line end make 99, one too many for 98,
        // while the ledger's 36 still fit.
        int full_at;
        bool ledger_ro;
        const char *mail;       /* the mail file before, or none */
        bool paid;
    } cases[] = {
        {"read-only ledger", "ELDERON.DAT", 0, true, nullptr, false},
        {"read-only ledger, mail waiting", "ELDERON.DAT", 0, true, "old\r\n", false},
        {"no room for the letter", "MAIL3.DAT", 100, false, nullptr, false},
        {"no room for the command line", "MAIL3.DAT", 98, false, "<full>", false},
        {"no room for the news", "LOGNOW.TXT", 100, false, "old\r\n", true},
    };
    for (const auto &c : cases) {
        open_call();
        // The ledger has to exist before it can be made read-only.
        put_file(LEDGER_FILE, "");
        if (c.ledger_ro)
            chmod(LEDGER_FILE, 0444);
        // "<missing>" is what file_bytes gives for a file that is not there, so a case without
        // mail expects none afterwards either; "<full>" stands for full_mail, which cannot be
        // named in the static table.
        const std::string mail = !c.mail ? "<missing>" : strcmp(c.mail, "<full>") ? c.mail : full_mail;
        if (c.mail)
            put_file("MAIL3.DAT", mail);
        put_file("LOGNOW.TXT", news);
        if (c.full_at)
            disk_full_at((rlim_t)c.full_at);
        std::string screen = house_at("2026-03-05T10:00:00", "w    ");
        // Lifted before the checks, since the limit would also bear on what the test itself writes
        // from here on.
        disk_full_at(RLIM_INFINITY);
        EXPECT_NE(screen.find(std::string("Unable to write ") + c.unwritten + "!"), std::string::npos)
            << c.name << "\n" << screen;
        /* the caller hears of a gain only when the mail holds it */
        EXPECT_EQ(screen.find("You GAIN 10,000 Experiance!") != std::string::npos, c.paid) << c.name;
        EXPECT_EQ(screen.find("Alas, the Elderon's gift could not be given today.") != std::string::npos,
                  !c.paid)
            << c.name << "\n" << screen;
        EXPECT_NE(screen.find("Magically, you are back at the bottom of the mountain."), std::string::npos);
        // The day stays used even when the gift then fails; only the read-only ledger is left
        // empty.
        EXPECT_EQ(file_bytes(LEDGER_FILE), c.ledger_ro ? "" : record("Barak", 3, 5)) << c.name;
        EXPECT_EQ(file_bytes("MAIL3.DAT"), c.paid ? mail + "`E10000\r\n" : mail) << c.name;
        EXPECT_EQ(file_bytes("LOGNOW.TXT"), news) << c.name;
        chmod(LEDGER_FILE, 0644);
    }
}

TEST(GameVisit, PlayerJudgedOnAnotherNodeMeanwhileIsSentAway)
{
    open_call();
    put_file(LEDGER_FILE, "");
    if (sim_clock_set("2026-03-05T10:00:00") != 0)
        ADD_FAILURE();
    find_ledger_record();
    // The record in memory is given today's day while the file gets the other node's entry, so
    // judge_player has to look at the file again to find out that the day is used.
    ledger.day = 5;
    put_file(LEDGER_FILE, record("Barak", 3, 5));   /* the other node's judgement */
    clear_screen();
    sim_keys_text("    ");
    // Sets the answer directly, because judge_player is called without the question that
    // visit_house would ask first.
    ask_choice = 1;
    judge_player();
    std::string screen = screen_text();
    EXPECT_NE(screen.find("You may not enter again today!"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("GAIN"), std::string::npos) << screen;
    EXPECT_FALSE(file_there("MAIL3.DAT"));
    EXPECT_FALSE(file_there("LOGNOW.TXT"));
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 3, 5));
}

TEST(GameVisit, UnworthyPlayerWritesOnlyTheLedger)
{
    static const struct { const char *clock, *shown; } cases[] = {
        {"2026-03-05T10:00:04", "my Shiny Gold Piece says that you are not worthy!"},  /* 44 */
        {"2026-03-05T10:00:05", "my record of Barak's actions says that you are not worthy!"},
        {"2026-03-05T10:01:01", "my record of Barak's actions says that you are not worthy!"},  /* 15 */
    };
    open_call();
    for (const auto &c : cases) {
        // The three clocks share one date, so the ledger must go or the second visit would be
        // refused.
        unlink(LEDGER_FILE);
        std::string screen = house_at(c.clock, "d    ");
        EXPECT_NE(screen.find(c.shown), std::string::npos) << c.clock << "\n" << screen;
        EXPECT_NE(screen.find("I'm afraid you are not worthy of my help.\" says"), std::string::npos);
        EXPECT_FALSE(file_there("MAIL3.DAT"));
        EXPECT_FALSE(file_there("LOGNOW.TXT"));
        EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 3, 5));
    }
}

TEST(GameVisit, RecordObjectNamesThePlayerAndTurnsWhiteWhenUnworthy)
{
    open_call();
    std::string screen = house_at("2026-03-05T10:00:05", "d    ");
    // The 3 skips "my ", so that at points to "record" as it does in the second half. A failed
    // find wraps round to npos + 3, which is what the next line tests for.
    size_t at = screen.find("my record of Barak's") + 3;
    ASSERT_NE(at, std::string::npos + 3) << screen;
    // A row of screen_text is 80 columns and a line break, hence 81. From "record", "of" and their
    // blanks take 10 places, so col + 10 is the B of Barak and col + 15 the apostrophe.
    int row = (int)(at / 81), col = (int)(at % 81);
    EXPECT_EQ(sim_screen_attr(row, col + 10), 15);     /* the name: white, as the sentence */
    EXPECT_EQ(sim_screen_attr(row, col + 15), 15);     /* "'s": white again after the name */

    unlink(LEDGER_FILE);
    screen = house_at("2026-03-05T10:00:13", "d    ");   /* 13 draws object 5, verdict 10 */
    at = screen.find("record of Barak's actions says that you are worthy!");
    ASSERT_NE(at, std::string::npos) << screen;
    row = (int)(at / 81);
    col = (int)(at % 81);
    EXPECT_EQ(sim_screen_attr(row, col + 15), 2);      /* worthy: green after the name */
}

TEST(GameVisit, NevermindLeavesTheDayUnused)
{
    open_call();
    house_at("2026-03-05T10:00:00", "n");
    // Empty but not missing: entering the house creates the ledger, and leaving with N writes no
    // record to it.
    EXPECT_EQ(file_bytes(LEDGER_FILE), "");
    EXPECT_FALSE(file_there("MAIL3.DAT"));

    // The same day again: the player is judged now, which shows that the first visit did not use
    // it up.
    house_at("2026-03-05T10:00:00", "w    ");
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 3, 5));
}

struct day_case {
    int16_t stored;             /* day in the ledger before, -1 no ledger */
    const char *clock;
    bool refused;
    int16_t day_after;
};

// gtest finds this by its name and the argument's type, and prints a failing case with it instead
// of the raw bytes of the struct.
static void PrintTo(const day_case &c, std::ostream *os)
{
    *os << "day " << c.stored << " at " << c.clock;
}

class GameVisitDays : public ::testing::TestWithParam<day_case> {};

TEST_P(GameVisitDays, OnceADayByTheDayOfTheMonth)
{
    const day_case &c = GetParam();
    open_call();
    // -1 writes no file, so that case starts without a ledger.
    if (c.stored >= 0)
        put_file(LEDGER_FILE, record("Barak", 3, c.stored));
    std::string screen = house_at(c.clock, "d    ");
    EXPECT_EQ(screen.find("You may not enter again today!") != std::string::npos, c.refused);
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 3, c.day_after));
}

// The last case goes from day 6 back to day 5 and is let in: the days are compared for being
// equal, not for which is later.
INSTANTIATE_TEST_SUITE_P(Days, GameVisitDays, ::testing::Values(
    day_case{-1, "2026-03-05T10:00:00", false, 5},
    day_case{5, "2026-03-05T23:59:00", true, 5},
    day_case{5, "2026-04-05T10:00:00", true, 5},     /* only the day of the month counts */
    day_case{5, "2026-03-06T10:00:00", false, 6},
    day_case{6, "2026-04-05T10:00:00", false, 5}),
    [](const ::testing::TestParamInfo<day_case> &i) {
        // gtest takes only letters, digits and underscores in these names, and each must be
        // unique, so the date's dashes are changed: day 5 on March 5th becomes
        // "stored_5_on_2026_03_05".
        std::string d = std::string(i.param.clock).substr(0, 10);
        for (char &ch : d)
            if (ch == '-') ch = '_';
        std::string was = i.param.stored < 0 ? "none" : std::to_string(i.param.stored);
        return "stored_" + was + "_on_" + d;
    });

TEST(GameVisit, EndingCallLeavesTheHouseWithoutJudgementOrSave)
{
    open_call();
    // With the call ending, key waits return 0 at once, so no question is chosen and the visit has
    // to end by itself.
    call_ending = 1;
    visit_house();
    EXPECT_EQ(file_bytes(LEDGER_FILE), "");
    EXPECT_FALSE(file_there("LOGNOW.TXT"));
}

TEST(GameVisit, MountainGoesBackOrClimbs)
{
    open_call();
    // The x is no choice and is passed over; g goes back to town, and the missing ledger shows
    // that the house was not entered.
    sim_keys_text("xg");
    mountain_menu();
    EXPECT_NE(screen_text().find("As you start your walk back into town, you hear laughter"),
              std::string::npos);
    EXPECT_FALSE(file_there(LEDGER_FILE));

    // c climbs to the house and n leaves it again; the ledger made on entering is the proof of the
    // climb.
    sim_keys_text("cn");
    mountain_menu();
    EXPECT_TRUE(file_there(LEDGER_FILE));
    EXPECT_EQ(screen_text().find("walk back"), std::string::npos);
}

}
