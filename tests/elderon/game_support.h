/* game_support.h -- a LORD directory of its own for each game test, and a
 * local call opened on the real door layer in it. */
#ifndef TESTS_ELDERON_GAME_SUPPORT_H
#define TESTS_ELDERON_GAME_SUPPORT_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "door/door.h"
#include "game/game.h"
#include "pc/sim/sim.h"
#include "pc/sim/uart.h"

#ifndef LORD_FIXTURES
#define LORD_FIXTURES TEST_FIXTURES "/lord/local"
#endif

static inline std::string file_bytes(const char *name)
{
    std::string s;
    FILE *f = fopen(name, "rb");
    if (!f)
        return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

static inline void put_file(const char *name, const std::string &bytes)
{
    FILE *f = fopen(name, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

static inline bool file_there(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

/* Every file of the process stops growing at bytes, as on a full disk. */
static inline void disk_full_at(rlim_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}

/* The 36 bytes of a ledger record in ELDERON.DAT. */
static inline std::string record(const char *name, int16_t number, int16_t day)
{
    std::string r(36, '\0');
    memcpy(&r[0], name, strlen(name));
    memcpy(&r[32], &number, 2);
    memcpy(&r[34], &day, 2);
    return r;
}

static char lord_test_dir[64];

static inline int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

static inline void remove_lord_dir(void)
{
    if (lord_test_dir[0]) {
        if (chdir("/tmp") == 0)
            nftw(lord_test_dir, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
        lord_test_dir[0] = 0;
    }
}

/* A fresh machine in a fresh directory that holds the local LORD fixture
 * (DOOR.SYS of a local call, INFO.1, ELDERON.CFG). */
static inline void lord_machine(const char *clock = "2026-03-05T10:00:00")
{
    static bool cleanup;
    if (!cleanup) {
        atexit(remove_lord_dir);
        cleanup = true;
    }
    remove_lord_dir();
    strcpy(lord_test_dir, "/tmp/game-test-XXXXXX");
    if (!mkdtemp(lord_test_dir) || chdir(lord_test_dir) != 0)
        abort();
    const char *names[] = {"DOOR.SYS", "INFO.1", "ELDERON.CFG"};
    for (const char *n : names) {
        std::string from = std::string(LORD_FIXTURES) + "/" + n;
        std::string bytes;
        FILE *f = fopen(from.c_str(), "rb");
        if (!f)
            abort();
        char buf[4096];
        size_t k;
        while ((k = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, k);
        fclose(f);
        put_file(n, bytes);
    }
    setenv("PC_CLOCK", clock, 1);
    unsetenv("PC_CLOCK_RATE");
    sim_reset();
    sim_clock_manual(1);
}

/* The local call of the fixture's DOOR.SYS, opened as the entry opens it. */
static inline void local_call(void)
{
    static char path[] = "DOOR.SYS";
    if (door_open(path, 0) != 0)
        abort();
}

/* The same caller on COM1 with carrier: what the caller receives can be read
 * with line_take. */
static inline void remote_call(void)
{
    std::string door = file_bytes("DOOR.SYS");
    put_file("DOOR.SYS", "COM1:" + door.substr(door.find('\r')));
    if (uart_wire(1, "test") != 0)
        abort();
    static char path[] = "DOOR.SYS";
    if (door_open(path, 0) != 0)
        abort();
}

static inline std::string line_take(void)
{
    static char buf[1 << 16];
    sim_step_us(200000);                /* let the UART send what is queued */
    int n = sim_line_recv(1, buf, sizeof buf);
    return std::string(buf, n);
}

static inline std::string screen_row(int row)
{
    char out[81];
    sim_screen_row(row, out);
    return out;
}

static inline std::string screen_text(void)
{
    std::string s;
    for (int r = 0; r < 25; r++)
        s += screen_row(r) + "\n";
    return s;
}

#endif
