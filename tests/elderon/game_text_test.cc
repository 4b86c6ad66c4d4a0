/* game_text_test.cc -- the colour-code writer, its line count and pause, and the key waits. */
#include <gtest/gtest.h>

#include "game_support.h"

namespace {

// The machine and the call come first, then the level, the name and an empty screen, so tests can
// count rows and columns from 0. A test that needs another name sets it afterwards.
void start(int16_t graphics)
{
    lord_machine();
    local_call();
    player_info.graphics_level = graphics;
    strcpy(player_info.player_name, "Barak");
    clear_screen();
}

struct colour_case {
    char code;
    uint8_t attr;
};

TEST(GameText, ColourCodesSetTheLocalAttribute)
{
    static const colour_case cases[] = {
        {'1', 1}, {'2', 2}, {'3', 3}, {'4', 4}, {'5', 5}, {'6', 6}, {'7', 7}, {'8', 8},
        {'9', 9}, {'0', 10}, {'!', 11}, {'@', 12}, {'#', 13}, {'$', 14}, {'%', 15},
        {'e', 2},
    };
    start(3);
    for (const colour_case &c : cases) {
        clear_screen();
        char text[] = {'`', c.code, 'X', 0};
        outstr(text);
        // The X must stand in column 0, so neither the back-quote nor the code takes a place; the
        // blank after it shows that nothing else was written.
        EXPECT_EQ(screen_row(0).substr(0, 2), "X ") << "code " << c.code;
        EXPECT_EQ(sim_screen_attr(0, 0), c.attr) << "code " << c.code;
    }
}

TEST(GameText, ColourCodesDoNothingBelowGraphicsLevelThree)
{
    start(2);
    // Attribute 7 is set by hand, so a code that did act would show as 4 in "Red" or 15 in
    // "White".
    door_colour(7);
    outstr("`4Red`%White");
    EXPECT_EQ(screen_row(0).substr(0, 9), "RedWhite ");
    for (int col = 0; col < 8; col++)
        EXPECT_EQ(sim_screen_attr(0, col), 7) << col;
}

TEST(GameText, SwallowedCodesWriteNeitherCharacter)
{
    static const struct { const char *in, *shown; } cases[] = {
        {"``AB", "AB"},     /* the second back-quote is the code */
        {"`NA", "A"},       /* only lower-case letters are codes */
        {"`.A", "A"},
        {"`zA`", "A"},      /* a trailing back-quote waits for the next text */
    };
    start(3);
    for (const auto &c : cases) {
        clear_screen();
        outstr(c.in);
        // The last case leaves its back-quote pending; without this reset it would take the first
        // character of the next text as its code.
        change_color = 0;
        EXPECT_EQ(screen_row(0).substr(0, strlen(c.shown) + 1), std::string(c.shown) + " ") << c.in;
    }
}

TEST(GameText, TrailingBackquoteMakesTheNextTextACode)
{
    start(3);
    outstr("A`");
    outstr("4B");
    EXPECT_EQ(screen_row(0).substr(0, 3), "AB ");
    EXPECT_EQ(sim_screen_attr(0, 1), 4);
}

TEST(GameText, PlayerNameKeepsItsCodesAndEndsInGreen)
{
    start(3);
    strcpy(player_info.player_name, "`4Rex");
    // The name's own `4 colours the R in column 0; "on" starts in column 3, where the colour must
    // be 2 again.
    outstr("`gon");
    EXPECT_EQ(screen_row(0).substr(0, 6), "Rexon ");
    EXPECT_EQ(sim_screen_attr(0, 0), 4);
    EXPECT_EQ(sim_screen_attr(0, 3), 2);
}

TEST(GameText, NameThatNamesItselfIsWrittenOnce)
{
    start(3);
    strcpy(player_info.player_name, "A`gB");
    // The name holds `g itself. If that inner code were followed, the name would start again
    // inside itself, so it has to be swallowed: A, B, then the "!" of the text.
    outstr("`g!");
    EXPECT_EQ(screen_row(0).substr(0, 4), "AB! ");
}

TEST(GameText, ClearCodeClearsThenBreaksTheLine)
{
    start(3);
    outstr("junk");
    outstr("`c`2 As you wander");
    EXPECT_EQ(screen_row(0).substr(0, 4), "    ");
    EXPECT_EQ(screen_row(1).substr(0, 15), " As you wander ");
    EXPECT_EQ(sim_screen_attr(1, 1), 2);
}

TEST(GameText, PauseComesAfterTheTwentyThirdLineBreak)
{
    start(3);
    // The two keys serve as a counter: a pause takes one, so the number left tells how many pauses
    // there were.
    sim_keys_text("xy");
    for (int i = 0; i < 22; i++)
        nl();
    EXPECT_EQ(sim_key_count(), 2);
    nl();                               /* 23rd: "<MoRE>", a key, erased */
    EXPECT_EQ(sim_key_count(), 1);
    EXPECT_EQ(line_count, 1);
    EXPECT_EQ(screen_text().find("<MoRE>"), std::string::npos);
    for (int i = 0; i < 22; i++)
        nl();
    EXPECT_EQ(sim_key_count(), 1);
    nl();
    EXPECT_EQ(sim_key_count(), 0);
}

TEST(GameText, MenuKeyRestartsTheLineCount)
{
    start(3);
    sim_keys_text("c");
    for (int i = 0; i < 20; i++)
        nl();
    EXPECT_EQ(onek("GC"), 'C');
    EXPECT_EQ(line_count, 2);           /* reset to 1, then the echo's line break */
}

TEST(GameText, OnekIgnoresOtherKeysAndEchoesTheUpperCase)
{
    start(3);
    sim_keys_text("Xq\x1b[Ac");           /* X, q and an arrow key are not in "GC" */
    EXPECT_EQ(onek("GC"), 'C');
    // Nothing is left over: the refused keys were taken from the queue too, the arrow key with all
    // three of its bytes.
    EXPECT_EQ(sim_key_count(), 0);
    EXPECT_EQ(screen_row(0).substr(0, 2), "C ");
}

TEST(GameText, EndingCallReturnsEveryWaitAtOnce)
{
    start(3);
    // No key is typed ahead, so a wait that ignored call_ending would have nothing to return with.
    call_ending = 1;
    EXPECT_EQ(getkey(), 0);
    EXPECT_EQ(onek("GC"), 0);
    EXPECT_EQ(pausescr(), 6);
}

TEST(GameText, ChoicePromptWritesTitleTwoBreaksAndPrompt)
{
    start(3);
    choice_prompt("Elderon v1.0");
    EXPECT_EQ(screen_row(0).substr(0, 14), " Elderon v1.0 ");
    EXPECT_EQ(screen_row(1).substr(0, 1), " ");
    EXPECT_EQ(screen_row(2).substr(0, 21), " Your choice, Barak: ");
}

}
