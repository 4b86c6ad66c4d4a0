/* drop_door32_test.cc -- DOOR32.SYS: its eleven lines through the line reader, and
 * the dispatcher wiring COM1 to the handle the BBS left open. */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include "door_util.h"
#include "door/caller/lines.h"
#include "pc/sim/uart.h"

// Builds DOOR32.SYS texts and reads them in two ways: read_door32 calls the line reader alone and
// checks the caller record, while the DropDoor32Open tests go through door_open with one end of a
// socket pair as the handle in the file. There the test keeps sv[0] as the caller's side and looks
// at what the door sent, how COM1 was wired and what PC_COM1 says. A PC_COM1 already set takes
// precedence over the file, so it has to be cleared between calls.
static std::string door32(const char *type, const char *handle, const char *emulation,
                          const char *name = "Barak Bee", const char *node = "3")
{
    const char *lines[11] = { type, handle, "38400", "The Dragon's Den", "17", name, "barak",
                              "30", "55", emulation, node };
    return join_lines(lines, 11);
}

// Returns the reader's own result, 0 for a good file and 2 for a read error. door_open is not
// involved, so the kind is set by hand, and only after fresh_caller, which would wipe it.
static int16_t read_door32(const std::string &bytes)
{
    std::string dir = scratch_dir();
    put_file(dir + "/DOOR32.SYS", bytes);
    fresh_caller();
    sim_reset();
    caller_info.drop_kind = door32_sys;
    return door_read_lines((dir + "/DOOR32.SYS").c_str());
}

TEST(DropDoor32, FieldsOfEachCommTypeAndEmulation)
{
    // Type 0 is a local call: port 0, and "Local" in place of the speed in the file. Types 1 and 2
    // both give port 1 with the file's speed, and differ only once the port is opened.
    struct { const char *type, *emulation; int16_t port; const char *speed; int16_t colour; } cases[] = {
        { "0", "1", 0, "Local", 1 },
        { "1", "0", 1, "38400", 0 },
        { "2", "1", 1, "38400", 1 },
        { "2", "2", 1, "38400", 1 },     /* AVATAR, RIP and the most the caller has: ANSI */
        { "2", "3", 1, "38400", 1 },
        { "2", "4", 1, "38400", 1 },
        { " 2 ", "4 ", 1, "38400", 1 },  /* blanks around a number */
    };
    for (auto &k : cases) {
        SCOPED_TRACE(std::string(k.type) + "/" + k.emulation);
        ASSERT_EQ(read_door32(door32(k.type, "7", k.emulation)), 0);
        const caller_record &r = caller_info;
        EXPECT_EQ(r.com_port, k.port);
        EXPECT_STREQ(r.connect_speed, k.speed);
        EXPECT_EQ(colour_flag, k.colour);
        EXPECT_EQ(ansi_flag, k.colour);
        EXPECT_STREQ(r.user_name, "Barak Bee");
        EXPECT_EQ(r.record_number, 17);
        EXPECT_STREQ(r.security_text, "30");
        EXPECT_EQ(r.security_level, 30);
        EXPECT_EQ(r.minutes_granted, 55);
        EXPECT_STREQ(r.node_text, "3");
        EXPECT_EQ(local_display, 1);
        // None of the eleven lines carries a logon time, yet the reader must leave a text of five
        // characters there.
        EXPECT_EQ(strlen(r.logon_time), 5u);
    }
}

TEST(DropDoor32, TextFieldsAreCleanedAndCut)
{
    // The node text is written as two literals because "\x1b2" would be read as one longer hex
    // escape.
    std::string f = door32("2", "7", "1", "Barak\x1b[2J\x07 Bee and his long surname", "1\x1b""2");
    ASSERT_EQ(read_door32(f), 0);
    // Each control character turns into one blank, so the rest keeps its place, and the name is
    // cut at 25 characters.
    EXPECT_STREQ(caller_info.user_name, "Barak [2J  Bee and his lo");
    EXPECT_STREQ(caller_info.node_text, "1 2");
    /* LF line ends, the last line without one, minutes held inside 16 bits */
    const char *lf[11] = { "2", "7", "115200", "BBS", "1", "Barak", "b", "30", "99999", "1", "12" };
    std::string bytes = join_lines(lf, 11, "\n");
    // Takes off the final line feed, so the node number ends with the file.
    bytes.pop_back();
    ASSERT_EQ(read_door32(bytes), 0);
    EXPECT_STREQ(caller_info.connect_speed, "115200");
    EXPECT_EQ(caller_info.minutes_granted, 32767);
    EXPECT_STREQ(caller_info.node_text, "12");
}

TEST(DropDoor32, ShortFileOrBadFieldIsAReadError)
{
    std::string whole = door32("2", "7", "1");
    // ends[k] is the offset just past line k + 1, so cutting there keeps k + 1 whole lines; k from
    // 0 to 9 leaves one to ten of the eleven.
    size_t ends[12], n = 0;
    for (size_t i = 0; i < whole.size(); i++)
        if (whole[i] == '\n')
            ends[n++] = i + 1;
    for (size_t k = 0; k < 10; k++) {       /* every cut before line 11 begins */
        SCOPED_TRACE(k);
        EXPECT_EQ(read_door32(whole.substr(0, ends[k])), 2);
    }
    EXPECT_EQ(read_door32(whole.substr(0, ends[10] - 2)), 0);   /* line 11 without its end */
    EXPECT_EQ(read_door32(whole + "extra\r\n"), 0);
    // One field is wrong in each row: the type must be 0 to 2, the handle a whole number when the
    // type is not 0, and the emulation 0 to 4.
    struct { const char *type, *handle, *emulation; } bad[] = {
        { "3", "7", "1" }, { "x", "7", "1" }, { "", "7", "1" }, { "-1", "7", "1" },
        { "2", "", "1" }, { "2", "seven", "1" }, { "1", "7x", "1" },
        { "2", "7", "5" }, { "2", "7", "ANSI" }, { "2", "7", "" },
    };
    for (auto &b : bad) {
        SCOPED_TRACE(std::string(b.type) + "/" + b.handle + "/" + b.emulation);
        EXPECT_EQ(read_door32(door32(b.type, b.handle, b.emulation)), 2);
    }
    EXPECT_EQ(read_door32(door32("0", "", "0")), 0);    /* a local call needs no handle */
}

/* Through door_open: COM1 on the handle, telnet for type 2, a plain line
 * for type 1; a handle that is no connection fails with its own line. */
class DropDoor32Open : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment outlives a single test, so a wiring left from before would override the
        // handle in the file.
        unsetenv("PC_COM1");
        door_machine();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        // Lets caller_got return at once when the door has sent nothing, instead of waiting for
        // bytes.
        fcntl(sv[0], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override
    {
        unsetenv("PC_COM1");
        close(sv[0]);
    }
    int16_t open_with(const std::string &file, const char *port_arg = 0)
    {
        put_file("DOOR32.SYS", file);
        char path[] = "door32.sys";
        // Cleared so that a message found afterwards comes from this opening.
        door_port_problem[0] = 0;
        return door_open(path, port_arg);
    }
    // Takes what is waiting, up to 4096 bytes, in one read; nothing there, or an error, gives an
    // empty string.
    std::string caller_got()
    {
        char buf[4096];
        ssize_t n = read(sv[0], buf, sizeof buf);
        return n > 0 ? std::string(buf, (size_t)n) : std::string();
    }
    int sv[2];
};

TEST_F(DropDoor32Open, TelnetOrPlainLineOnTheHandle)
{
    for (const char *type : { "2", "1" }) {
        SCOPED_TRACE(type);
        door_machine();
        ASSERT_EQ(open_with(door32(type, std::to_string(sv[1]).c_str(), "1")), 0);
        EXPECT_EQ(caller_info.drop_kind, door32_sys);
        EXPECT_EQ(caller_info.local_mode, 0);
        struct line *l = uart_line(1);
        EXPECT_EQ(l->kind, LINE_FD);
        // The line works on the very descriptor named in the file, not on a duplicate.
        EXPECT_EQ(l->rfd, sv[1]);
        // Read straight after door_open, so the telnet greeting has to be sent by the opening
        // itself. A plain line must carry no 0xFF byte, the one that starts a telnet command.
        std::string got = caller_got();
        if (*type == '2')
            EXPECT_EQ(got.substr(0, 3), "\xff\xfb\x01");   /* WILL ECHO: telnet spoken */
        else
            EXPECT_EQ(got.find('\xff'), std::string::npos);
        // The wiring is left in the environment in its text form, "telnet:fd:N" for type 2 and
        // "fd:N" for type 1.
        EXPECT_STREQ(getenv("PC_COM1"), (std::string(*type == '2' ? "telnet:" : "") + "fd:" +
                                         std::to_string(sv[1])).c_str());
        // Otherwise the next pass would take this wiring as an explicit one and pass over its own
        // handle.
        unsetenv("PC_COM1");
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv + 0), 0);   /* a fresh one for the next */
        fcntl(sv[0], F_SETFL, O_NONBLOCK);
    }
}

TEST_F(DropDoor32Open, HandleThatIsNoConnectionFails)
{
    int file = open("/dev/null", O_RDONLY);
    // Duplicating and closing gives a number that was a valid socket and no longer is; /dev/null
    // is open but of the wrong kind.
    int closed = dup(sv[1]);
    close(closed);
    for (int h : { file, closed }) {
        SCOPED_TRACE(h);
        door_machine();
        EXPECT_EQ(open_with(door32("2", std::to_string(h).c_str(), "1")), 10);
        EXPECT_EQ(std::string(door_port_problem),
                  "DOOR32.SYS: the caller's handle " + std::to_string(h) +
                  " is no open socket, pipe or terminal");
        // A refused handle must leave no wiring behind.
        EXPECT_EQ(getenv("PC_COM1"), nullptr);
    }
    door_machine();
    EXPECT_EQ(open_with(door32("2", "99999", "1")), 10);     /* beyond any handle */
    EXPECT_EQ(std::string(door_port_problem),
              "DOOR32.SYS: the caller's handle 99999 is no open socket, pipe or terminal");
    close(file);
}

TEST_F(DropDoor32Open, ExplicitWiringWinsAndALocalCallWiresNothing)
{
    setenv("PC_COM1", "test", 1);
    // Wired after SetUp has reset the machine, and matching PC_COM1. The empty caller_got below
    // proves that the handle in the file was not used.
    ASSERT_EQ(uart_wire(1, "test"), 0);
    ASSERT_EQ(open_with(door32("2", std::to_string(sv[1]).c_str(), "1")), 0);
    EXPECT_EQ(uart_line(1)->kind, LINE_TEST);
    EXPECT_EQ(caller_got(), "");
    door_close();
    unsetenv("PC_COM1");
    door_machine();
    // The handle is live and the PORT argument is bad, but type 0 makes neither matter: the call
    // opens and COM1 stays unwired.
    ASSERT_EQ(open_with(door32("0", std::to_string(sv[1]).c_str(), "1"), "PORT:bad"), 0);
    EXPECT_EQ(caller_info.local_mode, 1);
    EXPECT_EQ(uart_line(1)->kind, LINE_NONE);
    EXPECT_EQ(getenv("PC_COM1"), nullptr);
}
