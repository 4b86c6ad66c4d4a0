/* eldcfg_test.h -- a fresh machine in a temp directory, with standard output captured. */
#ifndef TESTS_ELDCFG_TEST_H
#define TESTS_ELDCFG_TEST_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/eldcfg.h"
#include "files/files.h"
#include "pc/pc.h"
#include "pc/sim/sim.h"

/* Everything the program writes to DOS handle 1 (and through DOS 02h). */
inline std::string &captured()
{
    /* A static inside an inline function is one object for the whole program, so the hook and the
       fixture share this string. */
    static std::string out;
    return out;
}

inline pc_vector &old_dos_vector()
{
    /* The INT 21h handler that was in place before dos_hook; the hook passes each call on to it. */
    static pc_vector v;
    return v;
}

inline void dos_hook(struct regs *r)
{
    /* AH=40h writes CX bytes from DS:DX to the handle in BX. Just handle 1 is recorded, so writes
       to files do not mix with screen text. The offset is cut to 16 bits, so it wraps inside the
       segment as on the real machine. */
    if (r->ah == 0x40 && r->bx == 1)
        for (uint16_t i = 0; i < r->cx; i++)
            captured() += (char)pc_peekb(r->ds, (uint16_t)(r->dx + i));
    else if (r->ah == 0x02)
        captured() += (char)r->dl;
    /* Recording comes first, while the registers still hold the request; the old handler then does
       the real work. */
    pc_chain(old_dos_vector(), r);
}

class Eldcfg : public ::testing::Test {
protected:
    char dir[64];

    void SetUp() override
    {
        /* mkdtemp replaces the six X's in place, so dir afterwards holds the real name that
           TearDown removes. */
        snprintf(dir, sizeof dir, "/tmp/eldcfg-XXXXXX");
        ASSERT_NE(mkdtemp(dir), nullptr);
        /* The tests use bare file names, which now land in this directory. */
        ASSERT_EQ(chdir(dir), 0);
        sim_reset();
        sim_clock_manual(1);
        /* The old vector must be saved before the new one is set, or dos_hook would chain to
           itself. */
        old_dos_vector() = pc_get_vector(0x21);
        pc_set_vector(0x21, pc_make_vector(dos_hook));
        captured().clear();
    }

    void TearDown() override
    {
        char cmd[96];
        snprintf(cmd, sizeof cmd, "chmod -R u+w %s; rm -rf %s", dir, dir);
        /* The directory is left before it is removed. The status tested is that of rm, since the
           commands are joined by a semicolon. */
        if (chdir("/") == 0 && system(cmd) != 0)
            ADD_FAILURE() << "could not remove " << dir;
    }

    std::string out()
    {
        /* Taking the text also empties it, so a test sees what was written since its last call. */
        std::string s = captured();
        captured().clear();
        return s;
    }

    static void put_file(const char *name, const std::string &bytes)
    {
        FILE *f = fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        /* The size comes from the string, so NUL bytes reach the file too. */
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    static std::string file(const char *name)
    {
        std::string s;
        FILE *f = fopen(name, "rb");
        if (!f)
            return "<missing>";
        /* An int keeps the byte FFh apart from EOF. */
        int c;
        while ((c = fgetc(f)) != EOF)
            s += (char)c;
        fclose(f);
        return s;
    }

    static bool there(const char *name)
    {
        return access(name, F_OK) == 0;
    }
};

#endif
