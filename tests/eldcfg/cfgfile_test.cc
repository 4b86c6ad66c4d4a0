/* cfgfile_test.cc -- ELDERON.CFG: the new file, reading damaged ones, saving. */
#include "eldcfg_test.h"

#include <signal.h>
#include <sys/resource.h>

// Checks how the five settings travel between ELDERON.CFG and the globals sysop, board, added,
// add_dropfile and misc1. find_config makes the file or reads it, read_in_cfg fills the globals
// from it, and save_config writes them back by way of ELDERON.$$$. The last read matters to the
// next save: a file that was not read whole is kept as ELDERON.BAK before it is replaced. So the
// tests put a file, read it, change the globals, save, and then compare the bytes on disk and the
// captured screen text.
static const char *const fresh =
    "UnRegistered SysOp\r\nUnRegistered BBS\r\n0\r\n0\r\nC:\\BBS\\DORINFO*.DEF\r\n";

TEST_F(Eldcfg, FirstStartWritesTheDefaultFile)
{
    EXPECT_EQ(find_config(), 0);
    EXPECT_EQ(file("ELDERON.CFG"), fresh);
    EXPECT_EQ(out(), "\x1b[1;32mMaking CONFIG File. Please hold...  \x1b[0;31mFinished!! \r\n\r\n");
    // The globals must hold the defaults after the file is made, without a second start to read
    // them back.
    EXPECT_STREQ(sysop, "UnRegistered SysOp");
    EXPECT_STREQ(board, "UnRegistered BBS");
    EXPECT_EQ(added, 0);
    EXPECT_EQ(add_dropfile, 0);
    EXPECT_STREQ(misc1, "C:\\BBS\\DORINFO*.DEF");
}

TEST_F(Eldcfg, AnExistingFileIsReadSilently)
{
    put_file("ELDERON.CFG", "Vex\r\nQuill BBS\r\n1\r\n1\r\nD:\\DOOR.SYS\r\n");
    EXPECT_EQ(find_config(), 0);
    EXPECT_EQ(out(), "");
    EXPECT_STREQ(sysop, "Vex");
    EXPECT_STREQ(board, "Quill BBS");
    EXPECT_EQ(added, 1);
    EXPECT_EQ(add_dropfile, 1);
    EXPECT_STREQ(misc1, "D:\\DOOR.SYS");
}

TEST_F(Eldcfg, DamagedFilesReadAsEmptyTextsAndZeros)
{
    // Texts and numbers fail differently. A line without its end counts as missing, so an
    // unfinished last line gives "" even though its bytes are there. A number takes leading
    // blanks, a sign and then digits up to the first other character: "12abc" is 12, " -3" is -3,
    // but "- 1" is 0 because a blank follows the sign. 70000 wraps to 70000 - 65536 = 4464.
    struct { std::string bytes; const char *sysop, *board; int16_t added, add_dropfile; const char *misc1; } cases[] = {
        {"", "", "", 0, 0, ""},
        {"Vex\nQuill\n1\n1\nC:\\X\n", "Vex", "Quill", 1, 1, "C:\\X"},  /* LF alone */
        {"Vex\rQuill\r1\r1\rC:\\X\r", "Vex", "Quill", 1, 1, "C:\\X"},  /* CR alone */
        {"Vex\r\nQuill\r\n1\r\n1\r\nC:\\X", "Vex", "Quill", 1, 1, ""},
        {"Vex\r\nQuill\r\n1\r\n", "Vex", "Quill", 1, 0, ""},
        {"a\r\nb\r\n12abc\r\n  7\r\nm\r\nextra\r\n", "a", "b", 12, 7, "m"},
        {"a\r\nb\r\nx1\r\n -3\r\nm\r\n", "a", "b", 0, -3, "m"},
        {"a\r\nb\r\n+1\r\n- 1\r\nm\r\n", "a", "b", 1, 0, "m"},
        {"a\r\nb\r\n70000\r\n32767\r\nm\r\n", "a", "b", 4464, 32767, "m"},   /* a 16-bit word */
        {std::string("\0\xff\r\n\x01\r\n\r\n\r\n\r\n", 13), "", "\x01", 0, 0, ""},
    };
    for (auto &c : cases) {
        put_file("ELDERON.CFG", c.bytes);
        // Leftovers from an earlier read would hide a setting that was not cleared, so the empty
        // file has to turn these into "" and 0.
        strcpy(sysop, "old");
        added = 9;
        // Damage is not an error to the reader: even an empty file returns 0.
        ASSERT_EQ(read_in_cfg("ELDERON.CFG"), 0);
        EXPECT_STREQ(sysop, c.sysop) << c.bytes;
        EXPECT_STREQ(board, c.board) << c.bytes;
        EXPECT_EQ(added, c.added) << c.bytes;
        EXPECT_EQ(add_dropfile, c.add_dropfile) << c.bytes;
        EXPECT_STREQ(misc1, c.misc1) << c.bytes;
    }
}

TEST_F(Eldcfg, LongLinesAreCutAndBigFilesReadOnlyTheirStart)
{
    std::string longline(300, 's');
    // The first four lines take 302 + 82 + 3 + 3 = 390 bytes, so both flags lie well inside the
    // first 1024. The run of m starts there and ends at 2390, which puts its line end out of
    // reach.
    put_file("ELDERON.CFG", longline + "\r\n" + std::string(80, 'b') + "\r\n1\r\n1\r\n" +
                                std::string(2000, 'm') + "\r\n");
    ASSERT_EQ(read_in_cfg("ELDERON.CFG"), 0);
    EXPECT_EQ(std::string(sysop), std::string(80, 's'));
    EXPECT_EQ(std::string(board), std::string(80, 'b'));
    EXPECT_EQ(add_dropfile, 1);
    EXPECT_STREQ(misc1, "");    /* its CR lies past 1024 */
}

TEST_F(Eldcfg, AFailedOpenChangesNothing)
{
    // No file was put in the directory, so the open fails. Unlike an empty file, which clears the
    // settings, a missing one must leave them alone.
    strcpy(sysop, "kept");
    added = 1;
    EXPECT_LT(read_in_cfg("ELDERON.CFG"), 0);
    EXPECT_STREQ(sysop, "kept");
    EXPECT_EQ(added, 1);
}

TEST_F(Eldcfg, SaveWritesTheFiveLines)
{
    // The Ctrl-Z after the fifth line does not count as damage, so this file is read whole and the
    // save below makes no backup.
    put_file("ELDERON.CFG", "old\r\nold\r\n0\r\n0\r\nold\r\n\x1a");
    ASSERT_EQ(read_in_cfg("ELDERON.CFG"), 0);
    strcpy(sysop, "Vexmoor");
    // An empty text still has to be written as a line of its own, or the lines after it would move
    // up into the wrong settings.
    strcpy(board, "");
    added = 1;
    // Flags are written as signed decimal, not reduced to 0 or 1.
    add_dropfile = -1;
    strcpy(misc1, "C:\\BBS\\DOOR.SYS");
    save_config();
    EXPECT_EQ(out(), "");
    EXPECT_EQ(file("ELDERON.CFG"), "Vexmoor\r\n\r\n1\r\n-1\r\nC:\\BBS\\DOOR.SYS\r\n");
    EXPECT_FALSE(there("ELDERON.$$$"));
    EXPECT_FALSE(there("ELDERON.BAK"));
}

/* Whenever the file did not hold the five settings as a save writes them
 * (line ends aside), its bytes are kept before it is replaced. */
TEST_F(Eldcfg, SaveKeepsAFileThatWasNotReadWhole)
{
    const std::string kept_msg = "\x1b[0;31mELDERON.CFG was not read whole: the old file is kept as ELDERON.BAK\r\n";
    // A file is whole when the values read from it would be written back the same. " 1" reads as 1
    // but is saved as "1", and 70000 is saved as 4464, so both lose something and the old bytes
    // must be kept.
    struct { std::string bytes; bool whole; } cases[] = {
        {fresh, true},
        {"Vex\nQuill\n1\n1\nC:\\X\n", true},                    /* LF ends */
        {"Vex\rQuill\r1\r1\rC:\\X\r\x1a", true},                /* CR ends, a Ctrl-Z */
        {"Vex\r\nQuill\r\n1\r\n1\r\nC:\\X", false},             /* too few line ends */
        {"Vex\r\nQuill\r\n1\r\n", false},
        {std::string("V\0ex\r\nQuill\r\n1\r\n1\r\nX\r\n", 24), false},  /* a NUL */
        {"Vex\r\nQuill\r\n12abc\r\n1\r\nX\r\n", false},          /* a flag cut short */
        {"Vex\r\nQuill\r\n 1\r\n1\r\nX\r\n", false},
        {"Vex\r\nQuill\r\n70000\r\n1\r\nX\r\n", false},
        {std::string(81, 's') + "\r\nQuill\r\n1\r\n1\r\nX\r\n", false},  /* cut to 80 */
        {"Vex\r\nQuill\r\n1\r\n1\r\nX\r\nextra\r\n", false},    /* a sixth line */
        {"Vex\r\nQuill\r\n1\r\n1\r\nX\r\ntail", false},
        {"Vex\r\nQuill\r\n1\r\n1\r\n" + std::string(1500, 'x') + "\r\n", false},
    };
    for (auto &c : cases) {
        // The backup of the case before would otherwise pass for one made by this case.
        unlink("ELDERON.BAK");
        put_file("ELDERON.CFG", c.bytes);
        ASSERT_EQ(read_in_cfg("ELDERON.CFG"), 0);
        out();
        save_config();
        EXPECT_EQ(out(), c.whole ? "" : kept_msg) << c.bytes;
        EXPECT_EQ(file("ELDERON.BAK"), c.whole ? "<missing>" : c.bytes) << c.bytes;
        // Whatever the damage was, the file just saved must read back whole, so a further save has
        // nothing to keep.
        EXPECT_EQ(read_in_cfg("ELDERON.CFG"), 0);
        EXPECT_TRUE(cfg_whole) << c.bytes;
    }

    /* unreadable at the start: kept, or not replaced */
    put_file("ELDERON.CFG", fresh);
    // Opening with PC_DENY_ALL shuts out other opens while the handle is held, so both the read
    // and the save run into a file that exists but cannot be reached.
    int16_t held = pc_dos_open("ELDERON.CFG", PC_READ | PC_DENY_ALL);
    EXPECT_LT(read_in_cfg("ELDERON.CFG"), 0);
    save_config();
    EXPECT_EQ(out(), "\x1b[0;31mUnable to Save Changes..  \r\n");
    pc_dos_close(held);
    EXPECT_EQ(file("ELDERON.CFG"), fresh);
    // The loop left cfg_whole true, but after the failed read that must no longer count. The file
    // holds perfect defaults and is still kept, because its contents were not seen.
    save_config();
    EXPECT_EQ(out(), kept_msg);
    // The last case of the loop left its own ELDERON.BAK, so this also shows that an older backup
    // is replaced.
    EXPECT_EQ(file("ELDERON.BAK"), fresh);
}

/* A disk that fills up, or a new file that cannot be made: the old settings stay. */
TEST_F(Eldcfg, SaveThatCannotBeWrittenKeepsTheOldFile)
{
    put_file("ELDERON.CFG", fresh);
    // This name takes 38 bytes with its line end. The board line and the two flags then carry the
    // new file past the 40-byte limit set below, whatever the board holds.
    strcpy(sysop, "A much longer sysop name than before");
    strcpy(misc1, "C:\\BBS\\NODE1\\DOOR.SYS");

    // A directory under the temporary name makes creating the new file fail before a byte is
    // written.
    mkdir("ELDERON.$$$", 0755);
    save_config();
    EXPECT_EQ(out(), "\x1b[0;31mUnable to Save Changes..  \r\n");
    EXPECT_EQ(file("ELDERON.CFG"), fresh);
    rmdir("ELDERON.$$$");

    // The default action of SIGXFSZ ends the process. When it is ignored, a write past the limit
    // fails with an error the program can handle, much like a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit full;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &full), 0);
    // The 65 bytes of the old file were written before the limit came down. Putting the file after
    // this point would cut it short.
    full.rlim_cur = 40;                     /* every file stops at 40 bytes */
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    save_config();
    EXPECT_EQ(out(), "\x1b[0;31mUnable to Save Changes..  \r\n");
    EXPECT_EQ(file("ELDERON.CFG"), fresh);
    // The part that did fit must be removed again, not left as a half-written file.
    EXPECT_FALSE(there("ELDERON.$$$"));
}

TEST_F(Eldcfg, SaveKeepsTheNewSettingsBesideAFileThatCannotBeMade)
{
    mkdir("ELDERON.CFG", 0755);             /* neither deleted nor found as a file */
    strcpy(sysop, "Vex");
    save_config();
    EXPECT_EQ(out(), "\x1b[0;31mUnable to Save Changes..  \r\n\x1b[0;31mThe new settings are kept in "
                     "ELDERON.$$$: make room for ELDERON.CFG and rename it.\r\n");
    // Just the name was set here, so the test needs the other four settings to be empty and zero
    // when it starts.
    EXPECT_EQ(file("ELDERON.$$$"), "Vex\r\n\r\n0\r\n0\r\n\r\n");
}

/* No file could be made: the first start says so, and waits for a key
 * before the menu clears the screen. */
TEST_F(Eldcfg, FirstStartThatCannotMakeTheFileSaysSo)
{
    mkdir("ELDERON.CFG", 0755);
    // The key is queued before the call because find_config waits at <MoRE>, and nobody is there
    // to press one later.
    sim_keys_text(" ");
    find_config();
    // Six groups of backspace, blank, backspace wipe the six characters of <MoRE> once the key is
    // taken.
    EXPECT_EQ(out(), "\x1b[1;32mMaking CONFIG File. Please hold...  \x1b[0;31mUnable to make ELDERON.CFG!\r\n"
                     "\x1b[0;32m<MoRE>\b \b\b \b\b \b\b \b\b \b\b \b\r\n");
}

TEST_F(Eldcfg, SaveRefusesAReadOnlyFile)
{
    put_file("ELDERON.CFG", fresh);
    chmod("ELDERON.CFG", 0444);
    // Reading a write-protected file works and finds it whole, so the refusal below comes from the
    // save alone.
    ASSERT_EQ(read_in_cfg("ELDERON.CFG"), 0);
    strcpy(sysop, "new");
    save_config();
    EXPECT_EQ(out(), "\x1b[0;31mUnable to Save Changes..  \r\n");
    EXPECT_EQ(file("ELDERON.CFG"), fresh);
}
