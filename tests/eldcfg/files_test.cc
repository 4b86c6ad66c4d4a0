/* files_test.cc -- exist, add_line and the line-table reader. */
#include "eldcfg_test.h"

#include <signal.h>
#include <sys/resource.h>

// Checks the file helpers beneath the settings and the module list. exist looks for a name,
// add_line appends one line to a text file, and read_line_table splits the start of a file into
// lines that table_line hands out by number from 1. The tests compare exact bytes, since line
// ends, a trailing Ctrl-Z and the limits of 80 characters, 50 lines and 1024 bytes are what the
// helpers must get right. Failures are staged with file modes and a file size limit.
TEST_F(Eldcfg, ExistSeesNormalAndHiddenFiles)
{
    EXPECT_EQ(exist("NOPE.DAT"), 0);
    put_file("PLAIN.DAT", "x");
    EXPECT_EQ(exist("PLAIN.DAT"), 1);
    // Names match without regard to case, as under DOS, though the file on disk is in capitals.
    EXPECT_EQ(exist("plain.dat"), 1);
    // The hidden attribute has to be given through the DOS create call; put_file has no way to set
    // it.
    int16_t h = pc_dos_create("HIDDEN.DAT", PC_ATTR_HIDDEN);
    ASSERT_GE(h, 0);
    pc_dos_close(h);
    EXPECT_EQ(exist("HIDDEN.DAT"), 1);
}

TEST_F(Eldcfg, AddLineAppendsAWholeLineOverATrailingCtrlZ)
{
    // The new line must start on a line of its own. One Ctrl-Z at the very end is dropped first,
    // then whatever the last line lacks is added: nothing after LF, an LF after a lone CR, and CR
    // LF after anything else. "a\x1a" thus becomes "a", gets CR LF, and then takes the text.
    struct { const char *before; size_t len; const char *text, *after; } cases[] = {
        {nullptr, 0, "new", "new\r\n"},                     /* created */
        {"", 0, "new", "new\r\n"},
        {"a\r\n", 3, "b", "a\r\nb\r\n"},
        {"a\r\n\x1a", 4, "b", "a\r\nb\r\n"},
        {"\x1a", 1, "b", "b\r\n"},
        {"a\x1a\x1a", 3, "b", "a\x1a\r\nb\r\n"},           /* only the last byte */
        {"a", 1, "b", "a\r\nb\r\n"},                      /* a cut line: ours starts anew */
        {"a\r", 2, "b", "a\r\nb\r\n"},                   /* cut between CR and LF */
        {"a\x1a", 2, "b", "a\r\nb\r\n"},
        {"a\r\x1a", 3, "b", "a\r\nb\r\n"},
        {"a\n", 2, "b", "a\nb\r\n"},                      /* a Unix line end is one */
        {"a\r\n", 3, "", "a\r\n\r\n"},
    };
    for (auto &c : cases) {
        // With a null before, this leaves the file missing, so add_line has to create it.
        unlink("T.TXT");
        if (c.before)
            put_file("T.TXT", std::string(c.before, c.len));
        add_line("T.TXT", c.text);
        EXPECT_EQ(file("T.TXT"), c.after) << (c.before ? c.before : "(missing)");
    }
}

TEST_F(Eldcfg, AddLineCutsTextAtEightyCharacters)
{
    // The cut applies to the text and not to its line end, so 200 characters become 80 plus CR LF.
    // The second call shows that exactly 80 pass uncut.
    add_line("T.TXT", std::string(200, 'x').c_str());
    add_line("T.TXT", std::string(80, 'y').c_str());
    EXPECT_EQ(file("T.TXT"), std::string(80, 'x') + "\r\n" + std::string(80, 'y') + "\r\n");
}

TEST_F(Eldcfg, AddLineLeavesAReadOnlyFileAlone)
{
    put_file("RO.TXT", "keep\r\n");
    chmod("RO.TXT", 0444);
    add_line("RO.TXT", "more");
    EXPECT_EQ(file("RO.TXT"), "keep\r\n");
}

TEST_F(Eldcfg, AddLineThatDoesNotGoInWholeLeavesTheFileAsItWas)
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit full;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &full), 0);
    full.rlim_cur = 10;                     /* every file stops at 10 bytes */
    // From here put_file is limited too, which is why the starting contents below are no longer
    // than 10 bytes.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // The text needs 15 bytes and its line end 2, so none of these can take it. The undo differs
    // by case: cut the file back, put back the Ctrl-Z that was written over, take away an added
    // line end, or delete a file that was just created.
    struct { const char *before; size_t len; } cases[] = {
        {"a\r\n", 3}, {"abcdefg\r\n\x1a", 10}, {"ab\x1a", 3}, {nullptr, 0},
    };
    for (auto &c : cases) {
        unlink("T.TXT");
        if (c.before)
            put_file("T.TXT", std::string(c.before, c.len));
        EXPECT_EQ(add_line("T.TXT", "a line too long"), -DISK_FULL);
        EXPECT_EQ(file("T.TXT"), c.before ? std::string(c.before, c.len) : "<missing>")
            << (c.before ? c.before : "(missing)");
        EXPECT_EQ(there("T.TXT"), c.before != nullptr);
    }
    // The last case left no file, and "fits" with CR LF is 6 bytes. The same limit therefore
    // allows it, which shows that the failures came from the size.
    EXPECT_EQ(add_line("T.TXT", "fits"), 0);
    EXPECT_EQ(file("T.TXT"), "fits\r\n");
}

TEST_F(Eldcfg, LineTableEndsLinesAtCrLfCrCrLfCrOrLf)
{
    // CR CR LF counts as one end, so the reader must look past a second CR before it decides: with
    // an LF behind it the pair is one end, without it there are two and an empty line between.
    // Unused lines are expected as "".
    struct { std::string bytes; int16_t count; const char *l1, *l2, *l3; } cases[] = {
        {"a\r\nb\r\nc\r\n", 3, "a", "b", "c"},
        {"a\r\nb\r\nc", 2, "a", "b", ""},                   /* last line without CR */
        {"a\nb\nc\n", 3, "a", "b", "c"},                     /* LF alone */
        {"ab\rcd\ref\r", 3, "ab", "cd", "ef"},              /* CR alone */
        {"a\n\rb\r\n", 3, "a", "", "b"},                  /* LF CR is two ends */
        {"a\r\n\nb\n", 3, "a", "", "b"},
        {"\r\n\r\nx\r\n", 3, "", "", "x"},
        {"a\r\r\nb\r\r\nc\r\r\n", 3, "a", "b", "c"},       /* CR LF written in text mode */
        {"a\r\rb\r", 3, "a", "", "b"},                     /* CR CR without LF is two ends */
        {std::string("a\0b\r\n\xff\x01\r\n", 9), 2, "a", "\xff\x01", ""},
        {"", 0, "", "", ""},
        {"x\r", 1, "x", "", ""},
        {"x\n", 1, "x", "", ""},
    };
    // One table serves all the cases, so a read that left old lines behind would show up in the
    // next, shorter file.
    struct line_table t;
    for (auto &c : cases) {
        put_file("T.TXT", c.bytes);
        ASSERT_EQ(read_line_table("T.TXT", &t), 0);
        EXPECT_EQ(t.count, c.count) << c.bytes;
        EXPECT_STREQ(table_line(&t, 1), c.l1) << c.bytes;
        EXPECT_STREQ(table_line(&t, 2), c.l2) << c.bytes;
        EXPECT_STREQ(table_line(&t, 3), c.l3) << c.bytes;
        // Numbers outside 1 to 50 give an empty text, so callers need no range check of their own.
        EXPECT_STREQ(table_line(&t, 0), "");
        EXPECT_STREQ(table_line(&t, 51), "");
    }
}

TEST_F(Eldcfg, LineTableLooksAtTheFirst1024BytesAndFiftyLines)
{
    struct line_table t;
    std::string s;
    // Sixty lines take 231 bytes, far below 1024, so it is the limit of fifty lines that stops the
    // reader here.
    for (int i = 0; i < 60; i++)
        s += std::to_string(i + 1) + "\r\n";
    put_file("T.TXT", s);
    ASSERT_EQ(read_line_table("T.TXT", &t), 0);
    EXPECT_EQ(t.count, 50);
    EXPECT_STREQ(table_line(&t, 50), "50");
    EXPECT_STREQ(table_line(&t, 51), "");

    // 1022 letters and CR LF fill the 1024 bytes exactly.
    s = std::string(1022, 'a') + "\r\n" + "b\r\n";          /* the second line lies past 1024 */
    put_file("T.TXT", s);
    ASSERT_EQ(read_line_table("T.TXT", &t), 0);
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(strlen(table_line(&t, 1)), 1022u);

    // The CR is byte 1024 and ends the line by itself, although its LF is not seen.
    put_file("T.TXT", std::string(1023, 'a') + "\r\nb\r\n"); /* its LF lies past 1024 */
    ASSERT_EQ(read_line_table("T.TXT", &t), 0);
    EXPECT_EQ(t.count, 1);

    put_file("T.TXT", std::string(1024, 'a') + "\r\n");     /* its CR lies past 1024 */
    ASSERT_EQ(read_line_table("T.TXT", &t), 0);
    EXPECT_EQ(t.count, 0);
    EXPECT_STREQ(table_line(&t, 1), "");

    // No LF follows, so every CR is an end of its own, and the table must stop at fifty without
    // running over.
    put_file("T.TXT", std::string(5000, '\r'));
    ASSERT_EQ(read_line_table("T.TXT", &t), 0);
    EXPECT_EQ(t.count, 50);
}

TEST_F(Eldcfg, LineTableOfAMissingFile)
{
    struct line_table t;
    EXPECT_EQ(read_line_table("NONE.TXT", &t), -PC_ENOENT);
    // The table is emptied even when the open fails, so table_line can be used on it.
    EXPECT_EQ(t.count, 0);
    EXPECT_STREQ(table_line(&t, 1), "");
}
