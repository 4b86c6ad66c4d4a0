/* drop_noport_test.cc -- a remote call whose port has no UART behind it ends at
 * start-up with code 10 and a line that names the port and the override. */
#include <gtest/gtest.h>
#include <string.h>
#include "door_util.h"
#include "pc/sim/uart.h"

TEST(DropNoPort, StartUpNamesThePort)
{
    const char *fix = ": give the caller's port as PORT:AAAA:X or PORT:F:n";
    struct { const char *line1, *arg; int wired; int16_t code; const char *said; } cases[] = {
        { "COM5:", 0, 1, 10, "No UART for COM5" },          /* no address of its own */
        { "COM2:", 0, 1, 10, "No UART at 2F8h (COM2)" },    /* nothing wired there */
        { "COM1:", 0, 1, 0, "" },
        { "COM5:", "PORT:3F8:4", 1, 0, "" },                /* the override serves */
        { "COM1:", "port:2e8:3", 1, 10, "No UART at 2E8h (PORT:2E8:3)" },
        { "COM0:", "PORT:2E8:3", 0, 0, "" },                /* local: no port looked at */
    };
    for (auto &k : cases) {
        SCOPED_TRACE(std::string(k.line1) + " " + (k.arg ? k.arg : "-"));
        door_machine();
        if (k.wired)
            ASSERT_EQ(uart_wire(k.wired, "test"), 0);
        const char *lines[52];
        memcpy(lines, doorsys_full, sizeof lines);
        lines[0] = k.line1;
        put_file("DOOR.SYS", join_lines(lines, 52));
        door_port_problem[0] = 0;
        char path[] = "DOOR.SYS";
        EXPECT_EQ(door_open(path, k.arg), k.code);
        if (k.code)
            EXPECT_EQ(std::string(door_port_problem), std::string(k.said) + fix);
        else
            door_close();
    }
}
