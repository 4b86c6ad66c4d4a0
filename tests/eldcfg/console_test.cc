/* console_test.cc -- colour codes, keys and entries of ELDCFG's console. */
#include "eldcfg_test.h"

// Checks ELDCFG's console routines in both directions: texts with back-quote colour codes going
// out, and keys coming in as single choices or edited entries. Output is judged by the bytes the
// fixture's hook caught, which out() hands over and clears, or by the characters and attributes on
// the simulated screen. Keys are queued before the routine that reads them is called. The last
// test turns the ANSI driver off, and the same texts must then reach the screen while the captured
// output stays empty.
#define ESC "\x1b"

TEST_F(Eldcfg, ColourCodesBecomeAnsiSequences)
{
    // The character after a back quote is used up even when it selects no colour. In the double
    // back quote the second one is therefore the code: it is not shown and does not start another.
    struct { const char *text, *bytes; } cases[] = {
        {"`3Elderon", ESC "[0;36mElderon"},
        {"`0x", ESC "[1;32mx"},
        {"`1x", ESC "[0;34mx"},
        {"`9`!`@`#`$`%", ESC "[1;34m" ESC "[1;36m" ESC "[1;31m" ESC "[1;35m" ESC "[1;33m" ESC "[1;37m"},
        {"`nab", "ab"},             /* other codes write nothing */
        {"``ab", "ab"},
        {"`.  x", "  x"},
        {"`g`e`c`pz", "z"},
        {"plain\r\n", "plain\r\n"},
    };
    for (auto &c : cases) {
        // Colour state outlasts a call, so it is cleared to keep one case from affecting the next.
        change_color = 0;
        outstr(c.text);
        EXPECT_EQ(out(), c.bytes) << c.text;
    }
}

// prt and pl share the pending back quote: the 4 that opens the second text is taken as a colour
// and not printed.
TEST_F(Eldcfg, BackQuoteAtTheEndCarriesIntoTheNextText)
{
    prt("abc`");
    pl("4red");
    EXPECT_EQ(out(), "abc" ESC "[0;31mred\r\n");
}

TEST_F(Eldcfg, ColourTableAndResets)
{
    ansic(7);
    ansic(10);                  /* no sequence */
    ansic(16);
    ansic(-1);
    ansic(8);
    reset_colors();
    backspace();
    EXPECT_EQ(out(), ESC "[0;37m" ESC "[1;30m" ESC "[0m\b \b");
}

TEST_F(Eldcfg, ColourReachesTheScreenThroughTheConsoleDriver)
{
    clear_screen();
    outstr("`3A`!B");
    EXPECT_EQ(sim_screen_char(0, 0), 'A');
    // The low four bits are the text colour; the mask leaves the background out. ANSI cyan (36) is
    // colour 3 on the screen, and the bright form adds 8, giving 0Bh.
    EXPECT_EQ(sim_screen_attr(0, 0) & 0x0f, 0x03);
    EXPECT_EQ(sim_screen_char(0, 1), 'B');
    EXPECT_EQ(sim_screen_attr(0, 1) & 0x0f, 0x0b);
}

TEST_F(Eldcfg, ClearScreenBlanksAndHomesTheCursor)
{
    // Two line ends put the text on row 2, which is the row examined after the clear.
    outstr("\r\n\r\nsome text");
    clear_screen();
    char row[81];
    sim_screen_row(2, row);
    EXPECT_EQ(std::string(row).find_first_not_of(' '), std::string::npos);
    int r, c;
    sim_cursor(&r, &c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);
}

TEST_F(Eldcfg, OnekTakesOnlyAllowedKeys)
{
    // 1 and Z are passed over without an echo. The q matches because it is raised to upper case
    // first, and the echo shows the raised letter.
    sim_keys_text("1Zq");
    EXPECT_EQ(onek("QBSDAU"), 'Q');
    EXPECT_EQ(out(), "Q\r\n");
}

// Such a key arrives as two bytes, and the second must be dropped with the first. H and ; are
// allowed here on purpose: taken as a plain character, a scan code would be accepted before the d.
TEST_F(Eldcfg, FunctionAndCursorKeysAreIgnored)
{
    sim_key_push(0x3b00);       /* F1: 0 then scan code 3Bh, which is ';' */
    sim_key_push(0x4800);       /* cursor up: 0, 48h ('H') */
    sim_key_push(0x2064);       /* d */
    EXPECT_EQ(onek("HD;"), 'D');
    sim_key_push(0x4b00);       /* cursor left: 0, 4Bh ('K') */
    sim_keys_text("x\r");
    char t[CFG_TEXT] = "";
    inputl(t, 10);
    EXPECT_STREQ(t, "x");
}

TEST_F(Eldcfg, Upcase)
{
    EXPECT_EQ(upcase('a'), 'A');
    EXPECT_EQ(upcase('z'), 'Z');
    EXPECT_EQ(upcase('A'), 'A');
    EXPECT_EQ(upcase('1'), '1');
    // The brace is the character right after z, and E4h is negative where char is signed; both
    // must come through unchanged.
    EXPECT_EQ(upcase('{'), '{');
    EXPECT_EQ(upcase((char)0xe4), (char)0xe4);
}

TEST_F(Eldcfg, EntryEditing)
{
    // With keep at 0 the letters are raised to upper case, in the echo too. A character beyond max
    // is dropped without an echo, so abcd with max 3 gives abc. Ctrl-X wipes the entry one
    // character at a time: three typed letters give three backspace, space, backspace groups.
    struct { const char *keys; int16_t max, keep; const char *text, *echo; } cases[] = {
        {"abcd\r", 3, 0, "ABC", "ABC\r\n"},
        {"abcd\r", 3, 1, "abc", "abc\r\n"},
        {"\b\bab\r", 5, 1, "ab", "ab\r\n"},                 /* backspace at the start */
        {"abc\x18xy\r", 5, 1, "xy", "abc\b \b\b \b\b \bxy\r\n"},
        {"ab\bc\x0e", 5, 1, "ac", "ab\b \bc\r\n"},          /* Ctrl-N ends it too */
        {"\r", 5, 1, "", "\r\n"},
        {"a\x01\x1b\tb\r", 5, 1, "ab", "ab\r\n"},           /* other controls */
        {"\x80\xff~\r", 5, 0, "\x80\xff~", "\x80\xff~\r\n"},
        {"`3x\r", 5, 1, "`3x", "`3x\r\n"},                  /* echo is plain */
    };
    for (auto &c : cases) {
        char t[CFG_TEXT];
        memset(t, 'Z', sizeof t);
        sim_keys_text(c.keys);
        input1(t, c.max, c.keep, 1);
        EXPECT_STREQ(t, c.text) << c.keys;
        EXPECT_EQ(out(), c.echo) << c.keys;
    }
}

TEST_F(Eldcfg, EntryFillsItsLargestLengthAndNoMore)
{
    char t[CFG_TEXT + 8];
    memset(t, 'Z', sizeof t);
    std::string keys(100, 'k');
    sim_keys_text((keys + "\r").c_str());
    input(t, 80);
    EXPECT_EQ(std::string(t), std::string(80, 'K'));
    // 80 characters and the closing NUL fill bytes 0 to 80, so byte 81 is the first that must stay
    // untouched.
    EXPECT_EQ(t[81], 'Z');
    sim_keys_text("q\r");
    input1(t, 2, 1, 0);         /* no line end */
    EXPECT_EQ(out(), std::string(80, 'K') + "\r\nq");
}

TEST_F(Eldcfg, PauseWaitsForAnyKeyAndWipesItself)
{
    sim_key_push(0x4400);       /* F10 is a key too */
    sim_keys_text("z");
    pausescr();
    // Six wipes match the six characters of the prompt; the colour sequence takes no room on the
    // screen.
    EXPECT_EQ(out(), ESC "[0;32m<MoRE>\b \b\b \b\b \b\b \b\b \b\b \b");
    EXPECT_EQ(sim_key_count(), 1);  /* the z is still there */
}

TEST_F(Eldcfg, ExampleIsTypedOutAndWiped)
{
    uint64_t t0 = sim_now_us();
    example("Quill");
    uint64_t ms = (sim_now_us() - t0) / 1000;
    // The wait is measured on the simulated clock and has to fall between 1360 and 1460 ms.
    EXPECT_GE(ms, 6 * 60 + 1000u);
    EXPECT_LT(ms, 6 * 60 + 1000u + 100);
    EXPECT_EQ(out(), "Quill\b \b\b \b\b \b\b \b\b \b");
    char row[81];
    sim_screen_row(0, row);
    EXPECT_EQ(std::string(row).find_first_not_of(' '), std::string::npos);
}

/* On a console without an ANSI driver the picture is the BIOS's: the same
 * characters and attributes the driver would draw, and no escape code on
 * standard output, which then is the screen. */
TEST_F(Eldcfg, ColourWithoutAConsoleDriverIsDrawnByTheBios)
{
    sim_console_ansi(0);
    clear_screen();
    outstr("`3A`!B`0C`1D\r\n");
    reset_colors();
    outstr("E\b");
    outstr("F");
    EXPECT_EQ(out(), "");
    // The cell after D was never written and keeps the attribute of the clear. The backspace moves
    // the cursor without erasing, so F lands on top of E.
    struct { int row, col; char c; uint8_t attr; } cells[] = {
        {0, 0, 'A', 0x03}, {0, 1, 'B', 0x0B}, {0, 2, 'C', 0x0A}, {0, 3, 'D', 0x01},
        {0, 4, ' ', 0x07}, {1, 0, 'F', 0x07},
    };
    for (auto &k : cells) {
        EXPECT_EQ(sim_screen_char(k.row, k.col), k.c) << k.row << "," << k.col;
        EXPECT_EQ(sim_screen_attr(k.row, k.col), k.attr) << k.row << "," << k.col;
    }
    int r, c;
    sim_cursor(&r, &c);
    // Row and column are checked as one number: 101 is row 1, column 1, just after the F.
    EXPECT_EQ(r * 100 + c, 101);
}
