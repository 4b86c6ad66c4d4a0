/* door_output_test.cc -- colours, clearing, and the screen guard that keeps the
 * status lines while the caller's text scrolls. */
#include <gtest/gtest.h>
#include "door_util.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/pc.h"

TEST(DoorColour, TableAndRange)
{
    door_machine();
    struct { int16_t flag, n, attr; } cases[] = {
        { 1, 0, 0 }, { 1, 4, 4 }, { 1, 10, 10 }, { 1, 16, 16 },
        { 1, 17, 7 }, { 1, -1, 7 }, { 1, 200, 7 },
        { 0, 4, 7 }, { 0, 16, 7 }, { 2, 4, 7 },     /* bit 0 clear: grey */
    };
    for (auto &k : cases) {
        colour_flag = k.flag;
        text_attr = 0;
        door_colour(k.n);
        EXPECT_EQ(text_attr, k.attr) << k.flag << " " << k.n;
    }
    EXPECT_STREQ(ansi_colours[0], "\x1b[0m");
    EXPECT_STREQ(ansi_colours[1], "\x1b[34;40m");
    EXPECT_STREQ(ansi_colours[8], "\x1b[1;30m");
    EXPECT_STREQ(ansi_colours[15], "\x1b[1;37m");
    EXPECT_STREQ(ansi_colours[16], "\x1b[0;30;47m");
}

/* Rows 0-22 numbered, in a local call whose status lines are drawn. */
static void numbered_window(void)
{
    ASSERT_EQ(open_local_call(), 0);
    for (int r = 0; r <= 22; r++) {
        char t[8];
        snprintf(t, sizeof t, "row%02d", r);
        pc_video_set_cursor((uint8_t)r, 0);
        door_local_write(t);
    }
}

TEST(DoorGuard, LineFeedOnTheLastRowScrollsTheWindowOnly)
{
    door_machine();
    numbered_window();
    std::string s23 = screen_row(23), s24 = screen_row(24);
    ASSERT_NE(s23.find("John Q Public"), std::string::npos);
    pc_video_set_cursor(22, 5);
    door_puts("\r\n");
    EXPECT_EQ(screen_row(0).substr(0, 5), "row01");
    EXPECT_EQ(screen_row(21).substr(0, 5), "row22");
    EXPECT_EQ(screen_row(22).substr(0, 5), "     ");
    EXPECT_EQ(screen_row(23), s23);
    EXPECT_EQ(screen_row(24), s24);
    int row, col;
    sim_cursor(&row, &col);
    EXPECT_EQ(row, 22);
    EXPECT_EQ(col, 0);
}

TEST(DoorGuard, TwoMovesBelowTheWindowScrollOnce)
{
    door_machine();
    numbered_window();
    std::string s23 = screen_row(23), s24 = screen_row(24);
    pc_video_set_cursor(24, 3);
    pc_video_set_cursor(24, 7);
    EXPECT_EQ(screen_row(0).substr(0, 5), "row01");
    EXPECT_EQ(screen_row(21).substr(0, 5), "row22");
    EXPECT_EQ(screen_row(23), s23);
    EXPECT_EQ(screen_row(24), s24);
    int row, col;
    sim_cursor(&row, &col);
    EXPECT_EQ(row, 22);
    EXPECT_EQ(col, 7);
}

TEST(DoorGuard, StandardOutputStaysAboveTheStatusLines)
{
    door_machine();
    numbered_window();
    std::string s23 = screen_row(23), s24 = screen_row(24);
    pc_video_set_cursor(22, 0);
    const char msg[] = "Making User File. Please hold... \r\n";
    EXPECT_EQ(pc_dos_write(1, msg, sizeof msg - 1), (int16_t)(sizeof msg - 1));
    EXPECT_EQ(screen_row(21).substr(0, 12), "Making User ");
    EXPECT_EQ(screen_row(23), s23);
    EXPECT_EQ(screen_row(24), s24);
}

/* Another program's BIOS and DOS output while the guard is in: a scroll of
 * the whole screen and a DOS line feed on the last row keep to the window;
 * a character written with its own attribute sets text_attr. */
TEST(DoorGuard, ForeignScrollsAndLineFeedsKeepToTheWindow)
{
    door_machine();
    numbered_window();
    std::string s23 = screen_row(23), s24 = screen_row(24);
    pc_video_scroll_up(1, 7, 0, 0, 24, 79);
    EXPECT_EQ(screen_row(0).substr(0, 5), "row01");
    EXPECT_EQ(screen_row(22), std::string(80, ' '));
    pc_video_set_cursor(22, 0);
    pc_dos_putc('\n');
    EXPECT_EQ(screen_row(0).substr(0, 5), "row02");
    EXPECT_EQ(screen_row(23), s23);
    EXPECT_EQ(screen_row(24), s24);
    pc_video_set_cursor(5, 0);
    pc_video_write('Q', 0x1E, 1);
    EXPECT_EQ(text_attr, 0x1E);
    door_local_putc('R');
    EXPECT_EQ(sim_screen_attr(5, 0), 0x1E);
}

class DoorClsAnsi : public ::testing::TestWithParam<int> {};

TEST_P(DoorClsAnsi, ClearsTheWindowButNotTheStatusLines)
{
    door_machine();
    numbered_window();
    std::string s23 = screen_row(23), s24 = screen_row(24);
    door_set_ansi(GetParam());
    door_cls();
    for (int r = 0; r <= 22; r++)
        EXPECT_EQ(screen_row(r), std::string(80, ' ')) << "row " << r;
    EXPECT_EQ(screen_row(23), s23);
    EXPECT_EQ(screen_row(24), s24);
}

INSTANTIATE_TEST_SUITE_P(AnsiOffOn, DoorClsAnsi, ::testing::Values(0, 1));

TEST(DoorCls, NothingWhileTheCallEnds)
{
    door_machine();
    numbered_window();
    call_ending = 1;
    door_cls();
    EXPECT_EQ(screen_row(5).substr(0, 5), "row05");
}

TEST(DoorPuts, LocalDisplayOffLeavesTheScreen)
{
    door_machine();
    numbered_window();
    local_display = 0;
    pc_video_set_cursor(3, 0);
    door_puts("hidden");
    door_putc('x');
    EXPECT_EQ(screen_row(3).substr(0, 6), "row03 ");
    local_display = 1;
    door_puts("shown!");
    EXPECT_EQ(screen_row(3).substr(0, 6), "shown!");
}

TEST(DoorPuts, LongLineWrapsAtColumn80)
{
    door_machine();
    numbered_window();
    pc_video_set_cursor(10, 75);
    door_puts("abcdefgh");
    EXPECT_EQ(screen_row(10).substr(75), "abcde");
    EXPECT_EQ(screen_row(11).substr(0, 3), "fgh");
}

/* The colours reach the local screen as the attribute of the text, with or
 * without a console driver to read the sequences; without one, no escape
 * code shows as text and the status lines stay. */
class DoorLocalColour : public ::testing::TestWithParam<int> {};

TEST_P(DoorLocalColour, TextInItsColourAndNoCodesOnTheScreen)
{
    door_machine();
    sim_console_ansi(GetParam());
    numbered_window();
    std::string s23 = screen_row(23), s24 = screen_row(24);
    colour_flag = 1;
    pc_video_set_cursor(4, 0);
    door_colour(3);
    door_puts("Elder");
    door_colour(14);
    door_puts("on");
    door_colour(16);
    door_newline();
    EXPECT_EQ(screen_row(4), "Elderon" + std::string(73, ' '));
    for (int c = 0; c < 7; c++)
        EXPECT_EQ(sim_screen_attr(4, c), c < 5 ? 0x03 : 0x0E) << c;
    EXPECT_EQ(screen_row(5).substr(0, 5), "row05");
    int row, col;
    sim_cursor(&row, &col);
    EXPECT_EQ(row * 100 + col, 500);
    EXPECT_EQ(screen_row(23), s23);
    EXPECT_EQ(screen_row(24), s24);
}

INSTANTIATE_TEST_SUITE_P(DriverOffOn, DoorLocalColour, ::testing::Values(0, 1));

/* The screen's every cell, its attributes and the cursor, as one text. */
static std::string whole_screen(void)
{
    std::string s;
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            s += (char)sim_screen_char(r, c);
            s += (char)sim_screen_attr(r, c);
        }
    int row, col;
    sim_cursor(&row, &col);
    return s + std::to_string(row) + "," + std::to_string(col);
}

/* A text written in runs leaves the screen exactly as written one character
 * at a time: along a row, across its last column, on the window's last row,
 * with control characters among it, from below the window, and while the
 * status lines are drawn (which go on at row 24 and must not scroll from
 * its last cell). */
TEST(DoorPuts, RunsDrawWhatSingleCharactersDraw)
{
    std::string wide(170, 'w');
    for (size_t i = 0; i < wide.size(); i++)
        wide[i] = (char)('a' + i % 26);
    /* busy 1: the status lines are being drawn; 2: the cursor was left
     * below the window when it closed */
    struct { int row, col, busy; std::string text; } cases[] = {
        { 5, 10, 0, "hello world" },
        { 10, 70, 0, wide.substr(0, 30) },
        { 22, 75, 0, "abcdefghij" },
        { 3, 0, 0, wide },
        { 7, 77, 0, "ab\r\ncd\bX\x07" "e\n\nfgh" },
        { 23, 3, 2, "below" },
        { 24, 6, 2, "further below" },
        { 23, 70, 1, wide.substr(0, 20) },
        { 24, 70, 1, wide.substr(0, 10) },
        { 24, 60, 1, wide.substr(0, 40) },
    };
    for (auto &k : cases) {
        std::string got[2];
        for (int runs = 0; runs < 2; runs++) {
            door_machine();
            last_clamped_row = 0;
            numbered_window();
            if (k.busy)
                door_window_full();
            status_busy = k.busy == 1;
            pc_video_set_cursor((uint8_t)k.row, (uint8_t)k.col);
            if (k.busy == 2)
                window_bottom = 22;
            text_attr = 0x1E;
            if (runs)
                door_local_text(k.text.data(), (uint16_t)k.text.size());
            else
                for (char c : k.text)
                    door_local_putc((uint8_t)c);
            got[runs] = whole_screen();
            status_busy = 0;
        }
        EXPECT_EQ(got[1], got[0]) << k.row << "," << k.col << " " << k.text;
    }
}
