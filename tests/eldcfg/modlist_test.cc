/* modlist_test.cc -- adding the module to 3RDPARTY.DAT, the listing and the rewrite. */
#include "eldcfg_test.h"

#include <algorithm>

// Checks the life of the module's entry in 3RDPARTY.DAT, two lines that name the program and its
// title. add_module appends them and then puts the news below in LOGNOW.TXT. read_in_3rd lists the
// file in pages and fills mod_list, and remove_KVLord asks for a line number and has the file
// rewritten without that line and the next. mod_list holds the first twenty lines, cut to 80
// characters, so a rewrite has to take its text from the file itself and falls back on mod_list
// when the file is gone.
#define NEWS "`3       The `%Elderon`3 has been spotted outside of Town!\r\n" \
             "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n"

TEST_F(Eldcfg, AddingAppendsTheEntryAndTheNews)
{
    // The entry must take the place of the Ctrl-Z, while the blank line before it stays: adding
    // does not tidy the list.
    put_file("3RDPARTY.DAT", "OTHER.EXE *\r\n`2Other\r\n\r\n\x1a");
    put_file("LOGNOW.TXT", "old news\r\n");
    strcpy(misc1, "C:\\BBS\\DORINFO*.DEF");
    add_module();
    EXPECT_EQ(file("3RDPARTY.DAT"),
              "OTHER.EXE *\r\n`2Other\r\n\r\nELDERON.EXE C:\\BBS\\DORINFO*.DEF *\r\n`2The `%Elderon\r\n");
    EXPECT_EQ(file("LOGNOW.TXT"), "old news\r\n" NEWS);
    EXPECT_EQ(out(), "");
}

TEST_F(Eldcfg, AddingCreatesMissingFiles)
{
    strcpy(misc1, "DOOR.SYS");
    add_module();
    EXPECT_EQ(file("3RDPARTY.DAT"), "ELDERON.EXE DOOR.SYS *\r\n`2The `%Elderon\r\n");
    EXPECT_EQ(file("LOGNOW.TXT"), NEWS);
}

TEST_F(Eldcfg, AddingIsWholeOrNothing)
{
    put_file("3RDPARTY.DAT", "A.EXE\r\n");
    chmod("3RDPARTY.DAT", 0444);
    strcpy(misc1, "DOOR.SYS");
    // The entry is written before the news, so a failure here stops the news as well.
    EXPECT_EQ(add_module(), ADD_UNWRITTEN);
    EXPECT_EQ(file("3RDPARTY.DAT"), "A.EXE\r\n");
    EXPECT_FALSE(there("LOGNOW.TXT"));              /* no news of a module not added */
    chmod("3RDPARTY.DAT", 0644);

    // "ELDERON.EXE " takes 12 characters and " *" takes 2. With 67 for the path the line is 81
    // long, and add_line would cut the star at 80; with 66 it fits exactly.
    strcpy(misc1, std::string(67, 'p').c_str());    /* its line would lose the node's * */
    EXPECT_EQ(add_module(), ADD_TOO_LONG);
    EXPECT_EQ(file("3RDPARTY.DAT"), "A.EXE\r\n");
    strcpy(misc1, std::string(66, 'p').c_str());
    EXPECT_EQ(add_module(), 0);
    EXPECT_EQ(file("3RDPARTY.DAT"), "A.EXE\r\nELDERON.EXE " + std::string(66, 'p') + " *\r\n`2The `%Elderon\r\n");

    // The successful add above made this file, and it has to go before a directory can take its
    // name.
    unlink("LOGNOW.TXT");
    mkdir("LOGNOW.TXT", 0755);                      /* the entry is in; the news says it is not */
    // The result tells about the entry, so it stays 0 when just the news fails.
    EXPECT_EQ(add_module(), 0);
    EXPECT_EQ(out(), "\x1b[0;31mUnable to write LOGNOW.TXT!\r\n");
}

// Builds the screen text expected for one page. Twenty rows are shown even for a shorter file, and
// a number past n looks the same as an empty line.
static std::string listing(const std::string *lines, int n)
{
    std::string s;
    for (int k = 1; k <= 20; k++) {
        char num[8];
        snprintf(num, sizeof num, "%-2d.", k);
        // k <= n is tested first, which keeps the index inside the caller's array.
        if (k <= n && !lines[k - 1].empty())
            s += "\x1b[1;35m" + std::string(num) + "\x1b[0;36m " + lines[k - 1] + "\r\n";
        else
            s += "\x1b[1;35m" + std::string(num) + "\x1b[0;35m Blank Line \x1b[0;31m=-\r\n";
    }
    return s;
}

TEST_F(Eldcfg, ListingShowsTwentyLines)
{
    std::string lines[6] = {"A.EXE *", "a", "", "ELDERON.EXE X *", "b", std::string(80, 'z')};
    std::string f;
    for (auto &l : lines)
        f += l + "\r\n";
    put_file("3RDPARTY.DAT", f + std::string(90, 'q'));   /* no CR: not a line */
    EXPECT_EQ(read_in_3rd("3RDPARTY.DAT"), 0);
    EXPECT_EQ(out(), listing(lines, 6));
    EXPECT_STREQ(mod_list[3], "ELDERON.EXE X *");
    EXPECT_STREQ(mod_list[6], "");
}

TEST_F(Eldcfg, ListingOfAMissingFileShowsNothingAndKeepsTheLines)
{
    // A failed read must not wipe mod_list, because a rewrite of a missing file takes its lines
    // from there.
    strcpy(mod_list[0], "kept");
    EXPECT_LT(read_in_3rd("3RDPARTY.DAT"), 0);
    EXPECT_EQ(out(), "");
    EXPECT_STREQ(mod_list[0], "kept");
}

static std::string numbered(int from, int to)
{
    // Lines carry their own number, so an expected result shows at once which ones were dropped.
    std::string s;
    for (int i = from; i <= to; i++)
        s += "L" + std::to_string(i) + "\r\n";
    return s;
}

TEST_F(Eldcfg, RewriteDropsTheEntryAndTheBlankLines)
{
    const std::string six = "A\r\n\r\nELDERON.EXE X *\r\n`2The `%Elderon\r\nB\r\nC\r\n";
    struct { std::string before; const char *entry; std::string after; } cases[] = {
        {six, "3", "A\r\nB\r\nC\r\n"},
        {six, "20", "A\r\nELDERON.EXE X *\r\n`2The `%Elderon\r\nB\r\nC\r\n"},
        {six, "6", "A\r\nELDERON.EXE X *\r\n`2The `%Elderon\r\nB\r\n"},
        {six, "0", six}, {six, "21", six}, {six, "99", six}, {six, "x", six}, {six, "", six},
        {six, "-1", six},
        {numbered(1, 20), "19", numbered(1, 18)},
        {numbered(1, 21), "20", numbered(1, 19)},          /* the second page has line 21 */
        {numbered(1, 22), "21", numbered(1, 20)},
        {numbered(1, 22), "22", numbered(1, 22)},          /* the last line: no whole entry */
        {numbered(1, 22), "23", numbered(1, 22)},
        {numbered(1, 40) + numbered(41, 120), "101", numbered(1, 100) + numbered(103, 120)},
        {"A\r\n\r\n" + numbered(3, 20), "20", "A\r\n" + numbered(3, 20)},
        {numbered(1, 20), "1", numbered(3, 20)},
        {"A\r\n" + std::string(80, 'w') + "\r\nB\r\n", "3", "A\r\n" + std::string(80, 'w') + "\r\n"},
        {"A\r\nB\r\nC\r\n\x1a", "2", "A\r\n\x1a"},          /* what follows the lines stays */
        {"A\r\nB\r\ntail", "1", "tail"},
        {"A\nB\nC\n", "1", "C\r\n"},                         /* LF alone */
        {"A\rB\r\nC\nD", "2", "A\r\nD"},                     /* mixed ends; the tail stays */
        {"", "1", ""},
    };
    for (auto &c : cases) {
        put_file("3RDPARTY.DAT", c.before);
        int lines = (int)std::count(c.before.begin(), c.before.end(), '\n');
        // The listing waits once before each page after the first: 21 lines need (21 - 1) / 20 = 1
        // key, and 120 lines need 5. Too few keys would leave it waiting, and too many would spill
        // into the line number asked for next.
        sim_keys_text(std::string(lines > 20 ? (lines - 1) / 20 : 0, ' ').c_str());  /* the pages' pauses */
        read_in_3rd("3RDPARTY.DAT");
        out();
        // The Enter ends the number, and the blank answers the <MoRE> that follows the result.
        sim_keys_text((std::string(c.entry) + "\r ").c_str());
        int16_t rc = remove_KVLord();
        EXPECT_EQ(file("3RDPARTY.DAT"), c.after) << c.before << " / " << c.entry;
        EXPECT_FALSE(there("3RDPARTY.$$$"));
        int16_t n = cfg_number(c.entry);
        // The expected sentence follows the result. With REWRITE_NONE nothing changed. Otherwise a
        // number below the last one shown, which is at least 20, took out two lines, and a higher
        // one removed just the blanks.
        std::string said = rc == REWRITE_NONE ? "No line was taken out: 3RDPARTY.DAT is as it was."
                           : n < std::max(20, lines) ? "Lines " + std::to_string(n) + " and " + std::to_string(n + 1) +
                                          " are taken out of 3RDPARTY.DAT."
                                    : "No line was taken out; the blank lines are gone from 3RDPARTY.DAT.";
        EXPECT_EQ(out(), "Which Line # is ELDERON.EXE on? \r\n\x1b[0;35m : \x1b[1;33m" +
                             std::string(c.entry).substr(0, 3) + "\r\n\x1b[0;32m" + said +
                             "\r\n\x1b[0;32m<MoRE>\b \b\b \b\b \b\b \b\b \b\b \b")
            << c.entry;
    }
}

TEST_F(Eldcfg, RewriteKeepsWhatTheListingCouldNotShow)
{
    /* more than 20 lines, more than 1024 bytes, lines longer than 80 */
    std::string longline = "BIG.EXE " + std::string(150, 'p') + " *";
    std::string before = numbered(1, 2) + longline + "\r\n" + numbered(4, 30) +
                         std::string(1200, 'x') + "\r\n" + numbered(31, 32);
    put_file("3RDPARTY.DAT", before);
    sim_keys_text(" ");
    read_in_3rd("3RDPARTY.DAT");
    // The listing's copy is cut to 80, so a rewrite from mod_list would shorten the line; the full
    // 160 characters expected below must come from the file.
    EXPECT_EQ(strlen(mod_list[2]), 80u);
    EXPECT_EQ(rewrite_list(1), 0);
    EXPECT_EQ(file("3RDPARTY.DAT"), longline + "\r\n" + numbered(4, 30) +
                                        std::string(1200, 'x') + "\r\n" + numbered(31, 32));
}

TEST_F(Eldcfg, ListingPagesEveryLineAndALongLineHidesNone)
{
    std::string f = "A.EXE *\r\n`2A\r\n" + std::string(3000, 'w') + "\r\n";
    for (int i = 4; i <= 45; i++)
        f += "L" + std::to_string(i) + "\r\n";
    put_file("3RDPARTY.DAT", f + "tail");
    sim_keys_text("  ");
    EXPECT_EQ(read_in_3rd("3RDPARTY.DAT"), 0);
    std::string shown = out();
    EXPECT_NE(shown.find("\x1b[1;35m3 .\x1b[0;36m " + std::string(80, 'w') + "\r\n"), std::string::npos);
    EXPECT_NE(shown.find("\x1b[1;35m45.\x1b[0;36m L45\r\n"), std::string::npos);
    EXPECT_EQ(shown.find("46."), std::string::npos);                /* "tail" has no line end */
    // No line in the file contains a <, so counting it counts the pauses.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '<'), 2);      /* a pause before lines 21 and 41 */
    EXPECT_LT(shown.find("L20\r\n"), shown.find("<MoRE>"));
    EXPECT_STREQ(mod_list[2], std::string(80, 'w').c_str());
    EXPECT_STREQ(mod_list[19], "L20");
}

TEST_F(Eldcfg, RewriteAcrossTheReadersChunks)
{
    /* line ends of every kind at and around the reader's 256-byte edge */
    for (int at = 250; at <= 258; at++)
        for (const char *end : {"\r\n", "\r\r\n", "\n", "\r"}) {
            std::string a(at, 'a');
            std::string before = a + end + "B\r\nC\r\n";
            put_file("3RDPARTY.DAT", before);
            EXPECT_EQ(rewrite_list(1), 0);
            EXPECT_EQ(file("3RDPARTY.DAT"), "C\r\n") << at;
            // The first rewrite used the file up, so it is put back before the second number is
            // tried.
            put_file("3RDPARTY.DAT", before);
            EXPECT_EQ(rewrite_list(2), 0);
            // The line is written back with CR LF, whichever end it was read with.
            EXPECT_EQ(file("3RDPARTY.DAT"), a + "\r\n") << at;
        }
}

TEST_F(Eldcfg, RewriteOfAMissingListWritesTheLinesKept)
{
    // mod_list is global and may still hold lines from another listing, which would end up in the
    // new file.
    memset(mod_list, 0, sizeof mod_list);
    strcpy(mod_list[0], "A");
    strcpy(mod_list[1], "B");
    strcpy(mod_list[2], "C");
    // With no file on disk the lines come from mod_list: 2 and 3 are dropped and A is left.
    EXPECT_EQ(rewrite_list(2), 0);
    EXPECT_EQ(file("3RDPARTY.DAT"), "A\r\n");
    unlink("3RDPARTY.DAT");
    memset(mod_list, 0, sizeof mod_list);
    // With nothing to keep, an empty file is still made and the call succeeds.
    EXPECT_EQ(rewrite_list(5), 0);
    EXPECT_EQ(file("3RDPARTY.DAT"), "");
}

TEST_F(Eldcfg, ARewriteThatCannotBeWrittenLosesNothing)
{
    const std::string before = "A\r\nELDERON.EXE X *\r\n`2The `%Elderon\r\n";
    put_file("3RDPARTY.DAT", before);
    chmod("3RDPARTY.DAT", 0444);                            /* cannot be replaced */
    EXPECT_NE(rewrite_list(2), 0);
    EXPECT_EQ(file("3RDPARTY.DAT"), before);
    EXPECT_FALSE(there("3RDPARTY.$$$"));

    // Write permission is given back first, so the second failure can come just from the temporary
    // name being taken.
    chmod("3RDPARTY.DAT", 0644);
    mkdir("3RDPARTY.$$$", 0755);                            /* the new list cannot be made */
    EXPECT_NE(rewrite_list(2), 0);
    EXPECT_EQ(file("3RDPARTY.DAT"), before);
}
