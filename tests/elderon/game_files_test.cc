/* game_files_test.cc -- LORD's node files, ELDERON.CFG and the line splitter, on damaged input too. */
#include <gtest/gtest.h>

#include <vector>

#include "game_support.h"

namespace {

std::vector<std::string> split(const std::string &bytes, uint16_t size)
{
    std::vector<char> buf(bytes.begin(), bytes.end());
    buf.push_back('#');                 /* a guard byte past the count */
    std::vector<char *> table(size + 1, nullptr);
    int16_t n = split_lines(buf.data(), (uint16_t)bytes.size(), table.data(), size);
    std::vector<std::string> out;
    for (int16_t i = 0; i < n; i++)
        out.push_back(table[i]);
    EXPECT_EQ(buf.back(), '#');
    EXPECT_EQ(table[size], nullptr);
    return out;
}

TEST(GameFiles, SplitLinesTable)
{
    using V = std::vector<std::string>;
    static const struct { std::string in; uint16_t size; V lines; } cases[] = {
        {"", 30, {}},
        {"a\r\nb\r\n", 30, {"a", "b"}},
        {"a\r\nlast", 30, {"a"}},                   /* no line end: not a line */
        {"a\nb\n", 30, {"a", "b"}},                  /* LF alone ends a line too */
        {"a\nb\r\nc\n", 30, {"a", "b", "c"}},        /* mixed, as WWIV writes on Linux */
        {"a\rb\r\n", 30, {"ab"}},                    /* a lone CR is dropped */
        {"a\x1a\nb\r\n", 30, {"a", "b"}},            /* Ctrl-Z LF ends a line too */
        {"a\x1a" "b\r\n", 30, {"ab"}},
        {"a\r\r\nb\r\r\n", 30, {"a", "b"}},              /* CR CR LF: one line end */
        {std::string("ab\0cd\r\n", 7), 30, {"cd"}},  /* a NUL starts the line again */
        {"1\r\n2\r\n3\r\n", 2, {"1", "2"}},          /* the table is full */
        {"\r\n\r\n", 30, {"", ""}},
        {"a\r", 30, {}},                             /* a CR at the very end is dropped */
    };
    for (const auto &c : cases)
        EXPECT_EQ(split(c.in, c.size), c.lines) << "input of " << c.in.size() << " bytes";
}

TEST(GameFiles, InfoFileFillsThePlayer)
{
    lord_machine();
    put_file("INFO.7", "42\r\n 3\r\nx\r\nx\r\nx\r\n`4Red Baron\r\nmore\r\n");
    EXPECT_EQ(read_info_file("INFO.7"), 0);
    EXPECT_EQ(player_info.player_number, 42);
    EXPECT_EQ(player_info.graphics_level, 3);
    EXPECT_STREQ(player_info.player_name, "`4Red Baron");
}

TEST(GameFiles, InfoFileOnDamagedInput)
{
    static const struct { std::string bytes; int16_t number, graphics; const char *name; } cases[] = {
        {"5\r\n3\r\na\r\nb\r\nc\r\nunended", 5, 3, ""},   /* line 6 without CR is no line */
        {"5\n3\n\n\n\nName\n", 5, 3, "Name"},           /* LF alone */
        {"5\r3\r\r\r\rName\r", 5, 3, "Name"},           /* CR alone */
        {"5\r\r\n3\r\r\nx\r\r\nx\r\r\nx\r\r\nName\r\r\n", 5, 3, "Name"},  /* CR CR LF */
        {"9x\r\n2\r\n", 9, 2, ""},
        {"1\r\n3\r\n\r\n\r\n\r\n" + std::string(200, 'N') + "\r\n", 1, 3,
         "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},               /* cut to 31 */
        {"32767\r\n", 32767, 0, ""},
        {"  12\r\n", 12, 0, ""},
        {"5\r\n3\r\n\r\n\r\n\r\n`4Red\x1b[2J\x07" "Baron\r\n", 5, 3, "`4Red [2J Baron"},  /* shows no control byte */
    };
    for (const auto &c : cases) {
        lord_machine();
        memset(&player_info, 0, sizeof player_info);
        put_file("INFO.1", c.bytes);
        EXPECT_EQ(read_info_file("INFO.1"), 0);
        EXPECT_EQ(player_info.player_number, c.number);
        EXPECT_EQ(player_info.graphics_level, c.graphics);
        EXPECT_STREQ(player_info.player_name, c.name);
    }
}

/* A player number that is none from 1 to 32767 would send the gift to
 * MAIL0.DAT or MAIL-5.DAT: no visit, and the sysop is told why. */
TEST(GameFilesDeath, InfoFileWithoutAPlayerNumberEndsTheProgram)
{
    static const std::string cases[] = {
        "", "0\r\n", "-5\r\n", "99999\r\n", "32768\r\n", "../..\r\n", "\r\n3\r\n",
        std::string(5000, '\xff'), std::string(1030, '\r'),
    };
    for (const auto &bytes : cases)
        EXPECT_EXIT(
            {
                lord_machine();
                put_file("INFO.1", bytes);
                read_info_file("INFO.1");
                exit(0);
            },
            ::testing::ExitedWithCode(1), "")
            << bytes.substr(0, 8);
}

TEST(GameFilesDeath, MissingInfoFileEndsTheProgram)
{
    EXPECT_EXIT(
        {
            lord_machine();
            read_info_file("INFO.9");
        },
        ::testing::ExitedWithCode(1), "");
}

std::string chain(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines)
        s += l + "\r\n";
    return s;
}

std::vector<std::string> chain_lines(const char *remote, const char *seconds, const char *port)
{
    std::vector<std::string> l(21, "");
    l[0] = "12";                    /* record number */
    l[2] = "Sir Robin of the Long Name Club";
    l[10] = "110";                  /* security */
    l[13] = "1";                    /* colour */
    l[14] = remote;
    l[15] = seconds;
    l[19] = "38400";
    l[20] = port;
    return l;
}

int16_t minutes_in_port_text(void)
{
    int16_t m;
    memcpy(&m, (const char *)&port_text + 6, 2);       /* as the bytes have always carried it */
    return m;
}

TEST(GameFiles, ChainFileFillsTheCallerAndThePortText)
{
    static const struct { const char *remote, *seconds, *port, *text; int16_t minutes; } cases[] = {
        {"1", "3599.5", "2", "COM2:", 59},
        {"0", "60", "2", "COM0:", 1},           /* local: the port line is not looked at */
        {"1", "59", "", "COM0:", 0},            /* no port digit: stays local */
        {"1", "1965406", "1", "COM1:", 32756},
        {"1", "99999999", "1", "COM1:", 32767}, /* held at the limit, never wrapped */
        {"1", "-120", "1", "COM1:", -2},
    };
    for (const auto &c : cases) {
        lord_machine();
        memset(&caller_info, 0, sizeof caller_info);
        colour_flag = ansi_flag = 0;
        put_file("CHAIN.TXT", chain(chain_lines(c.remote, c.seconds, c.port)));
        ASSERT_EQ(read_chain_file(), 0);
        EXPECT_STREQ(port_text.text, c.text);
        EXPECT_EQ(minutes_in_port_text(), c.minutes);
        EXPECT_EQ(caller_info.record_number, 12);
        EXPECT_STREQ(caller_info.user_name, "Sir Robin of the Long Nam");
        EXPECT_STREQ(caller_info.security_text, "110");
        EXPECT_EQ(caller_info.security_level, 110);
        EXPECT_STREQ(caller_info.connect_speed, "38400");
        EXPECT_STREQ(caller_info.dte_speed, "38400");
        EXPECT_STREQ(caller_info.node_text, "0");
        EXPECT_EQ(colour_flag, 1);
        EXPECT_EQ(ansi_flag, 1);
    }
}

TEST(GameFiles, ChainFileMissingEmptyOrDamaged)
{
    lord_machine();
    EXPECT_EQ(read_chain_file(), 1);
    put_file("chain.txt", "");
    EXPECT_EQ(read_chain_file(), 1);

    put_file("chain.txt", std::string(9000, 'A'));      /* no line end at all */
    memset(&caller_info, 0, sizeof caller_info);
    EXPECT_EQ(read_chain_file(), 0);
    EXPECT_STREQ(caller_info.user_name, "");
    EXPECT_STREQ(port_text.text, "COM0:");

    put_file("chain.txt", "1\r\n\r\nShort\r\n");        /* cut short */
    EXPECT_EQ(read_chain_file(), 0);
    EXPECT_STREQ(caller_info.user_name, "Short");
    EXPECT_EQ(minutes_in_port_text(), 0);
}

TEST(GameFiles, ConfigNamesFromTheFirstTwoLines)
{
    static const struct { std::string bytes; const char *sysop, *board; } cases[] = {
        {"Ann\r\nAnn's Board\r\n1\r\n1\r\nC:\\X\r\n", "Ann", "Ann's Board"},
        {"Ann\nBoard\n", "Ann", "Board"},                       /* LF alone */
        {"Ann\rBoard\r", "Ann", "Board"},                       /* CR alone */
        {"Ann\r\nunended", "Ann", ""},
        {std::string(300, 'S') + "\r\nB\r\n", nullptr, "B"},    /* cut to 80 */
        {"A\x1b[5mnn\r\nB\x07" "oard\r\n", "A [5mnn", "B oard"},  /* no control byte shown */
    };
    for (const auto &c : cases) {
        lord_machine();
        cfg_sysop[0] = cfg_board[0] = 0;
        put_file("ELDERON.CFG", c.bytes);
        EXPECT_EQ(read_in_cfg("ELDERON.CFG"), 0);
        EXPECT_STREQ(cfg_sysop, c.sysop ? c.sysop : std::string(80, 'S').c_str());
        EXPECT_STREQ(cfg_board, c.board);
    }
    lord_machine();
    unlink("ELDERON.CFG");
    cfg_sysop[0] = cfg_board[0] = 0;
    EXPECT_LT(read_in_cfg("ELDERON.CFG"), 0);
    EXPECT_STREQ(cfg_sysop, "");
}

}
