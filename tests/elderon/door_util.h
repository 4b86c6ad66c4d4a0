/* door_util.h -- a fresh machine in a scratch folder, DOOR.SYS texts and
 * the screen as text, for the door layer's tests. */
#ifndef TESTS_ELDERON_DOOR_UTIL_H
#define TESTS_ELDERON_DOOR_UTIL_H

#include <string.h>
#include <unistd.h>
#include <string>
#include "drop_fixture.h"
#include "door/door.h"
#include "pc/sim/sim.h"

/* The module's texts, as the entry points the door layer at them. */
static const char *const test_exit_texts[6] = {
    "Back to Town\n", "CARRIER DROPPED! Bye!\n", "Keyboard Timeout - Press a key!\n",
    "Sysop return request msg\n", "System Time Expired!\n", 0,
};
static const char *const test_door_texts[12] = {
    "Screen Display on Message", "Time Adjusted due to event.", 0,
    "Mystical Voices are heard...", "As fast as the voices came, they are gone...",
    "Sysop Exited to DOS", "Sysop Returned from DOS", 0, 0, 0, 0, 0,
};

/* A full 52-line DOOR.SYS of a remote caller on COM1. */
static const char *const doorsys_full[52] = {
    "COM1:", "19200", "8", "1", "38400", "Y", "N", "Y", "N",
    "John Q Public", "Springfield, IL", "555-1212", "555-1213", "SECRET",
    "110", "5", "12/01/26", "3600", "60", "GR", "24", "N", "1,2,3", "1",
    "12/31/99", "42", "Z", "0", "0", "0", "9999",
    "01/01/70", "C:\\BBS\\MSGS", "C:\\BBS\\FILES", "The Sysop",
    "JQP", "23:30", "Y", "Y", "Y", "7", "15", "12/01/26", "10:00", "09:00",
    "10", "5", "100", "200", "comment", "3", "7",
};

/* The first n lines of lines, each ended by eol. */
static inline std::string join_lines(const char *const *lines, int n, const char *eol = "\r\n")
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::string(lines[i]) + eol;
    return s;
}

static inline void put_file(const std::string &path, const std::string &bytes)
{
    spill(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

/* A fresh machine with the clock held, in a fresh current folder. */
static inline void door_machine(const char *clock = "2026-12-18T10:00:30")
{
    sim_reset();
    sim_clock_manual(1);
    sim_clock_set(clock);
    fresh_caller();
    exit_texts = test_exit_texts;
    door_texts = test_door_texts;
    door_module_name = "Elderon";
    door_busy_out = 1;
    if (chdir(scratch_dir().c_str()) != 0)
        return;
}

static inline std::string screen_row(int row)
{
    char out[81];
    sim_screen_row(row, out);
    return std::string(out);
}

/* A local call from a DOOR.SYS written in the current folder. */
static inline int16_t open_local_call(const char *name = "John Q Public", const char *city = "Springfield, IL")
{
    const char *lines[52];
    memcpy(lines, doorsys_full, sizeof lines);
    lines[0] = "COM0:";
    lines[9] = name;
    lines[10] = city;
    put_file("DOOR.SYS", join_lines(lines, 52));
    char path[] = "door.sys";
    return door_open(path, 0);
}

/* A remote call from the full DOOR.SYS written in the current folder, with
 * a PORT: argument or none. */
static inline int16_t open_remote_call(const char *port_arg = 0)
{
    put_file("DOOR.SYS", join_lines(doorsys_full, 52));
    char path[] = "DOOR.SYS";
    return door_open(path, port_arg);
}

#endif
