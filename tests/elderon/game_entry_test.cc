/* game_entry_test.cc -- the entry on a local call: a whole visit in one process, and the exit handler. */
#include <gtest/gtest.h>

#include <vector>

#include "game_support.h"

namespace {

// Runs pc_main in this process with "elderon" as argv[0] and args after it. At most six arguments
// fit, since argv has eight slots and the last one used holds the null. The strings are static, so
// they still exist when a test calls end_module after the return.
int visit(std::vector<std::string> args)
{
    static char store[8][64];
    char *argv[8];
    int argc = 0;
    argv[argc++] = (char *)"elderon";
    for (const std::string &a : args) {
        // Copying at most 63 bytes leaves the zero in the last byte of the static slot alone, so a
        // longer argument is cut but still terminated.
        strncpy(store[argc], a.c_str(), 63);
        argv[argc] = store[argc];
        argc++;
    }
    argv[argc] = nullptr;
    return pc_main(argc, argv);
}

int count(const std::string &hay, const std::string &needle)
{
    int n = 0;
    // Stepping on by one byte counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        n++;
    return n;
}

TEST(GameEntry, WholeVisitWritesLordsFilesAndGoesBackToTown)
{
    /* the banner's pause moves the manual clock to 10:00:12, which draws
     * 14: object 4, verdict 14, tip 1 */
    lord_machine("2026-03-05T10:00:11");
    // Keys are queued beforehand because visit returns only when the whole visit is over.
    sim_keys_text("CW  ");
    EXPECT_EQ(visit({"door.sys", "1"}), 0);
    end_module();
    std::string screen = screen_text();
    EXPECT_NE(screen.find("Ahhh.. my Shiny Gold Piece says that you are worthy!"), std::string::npos)
        << screen;
    EXPECT_EQ(file_bytes("MAIL1.DAT"),
              "`!         -=  `3A letter from the `%Elderon`3! `!=-\r\n"
              "`2  Enter the Krovan Tavern.  It's good for you!\r\n`E10000\r\n");
    EXPECT_EQ(file_bytes("LOGNOW.TXT"),
              "`%  The Elderon `2gave `3Barak`3 more Experiance!\r\n"
              "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n");
    // The fresh directory has no ledger, so the whole file must be this one 36-byte record.
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 1, 5));
    EXPECT_EQ(count(screen, "Back to Town"), 1);
    EXPECT_NE(screen_row(23).find("Sysop Tester"), std::string::npos);
    EXPECT_NE(screen_row(24).find("Elderon"), std::string::npos);
}

TEST(GameEntry, ExitHandlerClosesTheCallOnce)
{
    lord_machine();
    sim_keys_text("G");
    EXPECT_EQ(visit({"DOOR.SYS", "1"}), 0);
    end_module();
    // The repeated call must neither raise door_closed to 2 nor print the farewell again.
    end_module();
    EXPECT_EQ(door_closed, 1);
    EXPECT_EQ(count(screen_text(), "Back to Town"), 1);
}

TEST(GameEntry, NoArgumentReadsNothing)
{
    lord_machine();
    EXPECT_EQ(visit({}), 0);
    EXPECT_EQ(door_started, 0);
    EXPECT_EQ(player_info.player_name[0], 0);
}


TEST(GameEntry, CallerThatCanShowAnsiGetsColours)
{
    static const struct { const char *graphics, *ansi; int16_t colour; } cases[] = {
        {"NG", "Y", 1},                 /* mono by the BBS, but the caller's terminal takes ANSI */
        {"NG", "N", 0},
        {"GR", "N", 1},
    };
    for (const auto &c : cases) {
        lord_machine();
        std::string door = file_bytes("DOOR.SYS"), out;
        int line = 1;
        for (size_t at = 0; at < door.size(); line++) {
            size_t end = door.find("\r\n", at);
            std::string text = door.substr(at, end - at);
            out += (line == 20 ? c.graphics : line == 39 ? c.ansi : text) + std::string("\r\n");
            at = end + 2;
        }
        put_file("DOOR.SYS", out);
        // Cleared so that the 1 left by the first case cannot carry over into the second, which
        // expects 0.
        colour_flag = 0;
        door_closed = 0;
        sim_keys_text("G");
        EXPECT_EQ(visit({"DOOR.SYS", "1"}), 0);
        EXPECT_EQ(colour_flag, c.colour) << c.graphics << " " << c.ansi;
        end_module();
    }
}

}
