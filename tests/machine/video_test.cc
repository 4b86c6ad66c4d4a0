/* video_test.cc -- BIOS video cells, and the console driver drawing through int 10h. */
#include <gtest/gtest.h>
#include <string>
#include <stdlib.h>
#include <unistd.h>
#include "pc/pc.h"
#include "pc/sim/sim.h"

// Draws through the BIOS video calls and the DOS console output, then reads the simulated screen
// back as trimmed rows, single characters, attributes and cursor positions. Each test calls
// sim_reset before it draws, so its expected cells start from a fresh screen. One test puts its
// own handler in front of int 10h to see and alter the console's scrolls, and the last checks the
// file written at shutdown.
static std::string row_text(int row)
{
    char buf[81];
    sim_screen_row(row, buf);
    std::string s(buf);
    // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is an
    // empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

static void teletype(const char *s)
{
    while (*s)
        pc_video_teletype((uint8_t)*s++);
}

static void dos_text(const char *s)
{
    while (*s)
        pc_dos_putc((uint8_t)*s++);
}

TEST(Video, teletype_scrolls_the_whole_screen_at_the_last_row)
{
    sim_reset();
    pc_video_set_cursor(0, 0);
    teletype("top");
    pc_video_set_cursor(24, 0);
    // The line feed on row 24 scrolls everything up one: "top" leaves row 0 and "bottom" moves to
    // row 23.
    teletype("bottom\r\nnext");
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(row_text(23), "bottom");
    EXPECT_EQ(row_text(24), "next");
    int row, col;
    sim_cursor(&row, &col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 4);
}

TEST(Video, teletype_wraps_at_column_80_and_handles_bs_and_bel)
{
    sim_reset();
    pc_video_set_cursor(3, 78);
    // a and b fill columns 78 and 79, the bell moves nothing, c lands at row 4 column 0, and the
    // backspace lets d overwrite it.
    teletype("ab\ac\bd");
    EXPECT_EQ(sim_screen_char(3, 78), 'a');
    EXPECT_EQ(sim_screen_char(3, 79), 'b');
    EXPECT_EQ(row_text(4), "d");
    EXPECT_EQ(sim_bell_count(), 1u);
}

TEST(Video, scroll_window_leaves_the_rest_alone)
{
    sim_reset();
    for (int r = 0; r < 25; r++) {
        pc_video_set_cursor((uint8_t)r, 0);
        pc_video_write((uint8_t)('A' + r), 0x07, 3);
    }
    pc_video_scroll_up(1, 0x1E, 0, 0, 22, 79);
    EXPECT_EQ(row_text(0), "BBB");
    EXPECT_EQ(row_text(21), "WWW");
    EXPECT_EQ(row_text(22), "");
    EXPECT_EQ(sim_screen_attr(22, 5), 0x1E);
    EXPECT_EQ(row_text(23), "XXX");
    EXPECT_EQ(row_text(24), "YYY");
    pc_video_scroll_up(0, 0x07, 23, 1, 24, 1);   /* 0 lines: clear the window */
    EXPECT_EQ(row_text(23), "X X");
    EXPECT_EQ(row_text(24), "Y Y");
}

TEST(Video, write_with_count_keeps_the_cursor_and_read_returns_the_cell)
{
    sim_reset();
    pc_video_set_cursor(5, 10);
    pc_video_write('*', 0x4F, 3);
    EXPECT_EQ(row_text(5), "          ***");
    uint8_t row, col;
    pc_video_get_cursor(&row, &col);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 10);
    // The attribute 4Fh is in the high byte, the character 2Ah in the low one.
    EXPECT_EQ(pc_video_read(), 0x4F2A);
}

/* A screen guard on 10h: keeps every scroll above row 23. */
static pc_vector old_10;
static int guard_calls;

static void guard(struct regs *r)
{
    guard_calls++;
    if (r->ah == 0x06 && r->dh > 22)
        r->dh = 22;
    pc_chain(old_10, r);
}

TEST(Ansi, clear_screen_goes_through_int_10h)
{
    sim_reset();
    pc_video_set_cursor(24, 0);
    pc_video_write('S', 0x70, 80);
    // Saved before guard goes in; taken afterwards, it would make guard chain to itself.
    old_10 = pc_get_vector(0x10);
    pc_set_vector(0x10, pc_make_vector(guard));
    pc_video_set_cursor(0, 0);
    dos_text("hello\x1b[2J");
    EXPECT_GT(guard_calls, 5);
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(sim_screen_char(24, 0), 'S');     /* the status row survives */
    int row, col;
    sim_cursor(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
}

TEST(Ansi, colours_cursor_moves_and_erase)
{
    // Rows and columns here count from 0, those in the escapes from 1. In the seventh case 5;5 is
    // cell (4,4), two up gives (2,4) and three right (2,7). Colour numbers swap red and blue: 31
    // is 4, plus 8 for bold, giving 0Ch.
    struct { const char *text; int row, col; uint8_t ch, attr; } cases[] = {
        {"\x1b[1;31mR", 0, 0, 'R', 0x0C},
        {"\x1b[0;44;33mY", 0, 0, 'Y', 0x16},
        {"\x1b[5;32mB", 0, 0, 'B', 0x82},
        {"\x1b[0;7mV", 0, 0, 'V', 0x70},
        {"\x1b[1;37m\x1b[0mN", 0, 0, 'N', 0x07},
        {"\x1b[3;10HP", 2, 9, 'P', 0x07},
        {"\x1b[5;5H\x1b[2A\x1b[3CQ", 2, 7, 'Q', 0x07},
        {"\x1b[2;2Hab\x1b[s\x1b[9;9Hx\x1b[uU", 1, 3, 'U', 0x07},
        {"\x1b[41mxyz\r\x1b[Kq", 0, 2, ' ', 0x47},
    };
    for (const auto &c : cases) {
        sim_reset();
        dos_text(c.text);
        EXPECT_EQ(sim_screen_char(c.row, c.col), c.ch) << c.text + 1;
        EXPECT_EQ(sim_screen_attr(c.row, c.col), c.attr) << c.text + 1;
    }
}

TEST(Ansi, text_wraps_and_scrolls_like_the_console)
{
    sim_reset();
    pc_video_set_cursor(24, 78);
    dos_text("abc");
    // substr throws if the trimmed row is shorter than 78 characters.
    EXPECT_EQ(row_text(23).substr(78), "ab");
    EXPECT_EQ(row_text(24), "c");
}

TEST(Dos, writes_to_handles_1_and_2_reach_the_console)
{
    sim_reset();
    EXPECT_EQ(pc_dos_write(1, "one ", 4), 4);
    EXPECT_EQ(pc_dos_write(2, "two", 3), 3);
    EXPECT_EQ(row_text(0), "one two");
}

TEST(Screen, dump_at_shutdown_has_characters_then_attributes)
{
    char path[] = "/tmp/simscreenXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    setenv("PC_SCREEN", path, 1);
    sim_reset();
    pc_video_set_cursor(1, 2);
    pc_video_write(0xC9, 0x1F, 1);
    sim_shutdown();
    unsetenv("PC_SCREEN");
    // Larger than the 6050 bytes expected, so an overlong dump shows up in n.
    char buf[8000];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    unlink(path);
    ASSERT_EQ(n, 25 * 81 + 25 * 161);
    // The cast matters where char is signed, as C9h would then compare as negative.
    EXPECT_EQ((uint8_t)buf[81 + 2], 0xC9);
    EXPECT_EQ(buf[80], '\n');
    const char *attrs = buf + 25 * 81;
    EXPECT_EQ(std::string(attrs, 6), "070707");
    // Skips row 0's 160 hex digits and newline, then two cells of two digits each.
    EXPECT_EQ(std::string(attrs + 161 + 4, 2), "1F");
    EXPECT_EQ(attrs[160], '\n');
}
