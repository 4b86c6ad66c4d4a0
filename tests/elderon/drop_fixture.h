/* drop_fixture.h -- drop-file fixtures copied to a scratch folder, so that a
 * write-back never touches the tree; and the caller record's flags in one place. */
#ifndef TESTS_ELDERON_DROP_FIXTURE_H
#define TESTS_ELDERON_DROP_FIXTURE_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include <string.h>
#include <errno.h>
#include <ftw.h>
#include <unistd.h>
#include <sys/stat.h>
#include "door/door.h"
#include "pc/sim/sim.h"

/* The caller record and the flags as at program start. */
static inline void fresh_caller(void)
{
    caller_info = caller_record();
    memcpy(caller_info.node_text, "     ", 6);
    chain_mode = 0;
    local_display = remote_off = ansi_flag = colour_flag = 0;
    call_ending = exit_reason = 0;
    printer_flag = page_bell = caller_alarm = 0;
}

/* A fresh machine and an empty caller record, as at program start. */
static inline void fresh_record(void)
{
    sim_reset();
    free(caller_info.drop_image);
    fresh_caller();
}

/* The caller's fields that every drop-file reader fills, as a case wants them. */
struct caller_fields {
    const char *name, *node, *speed, *dte;
    int16_t port, record, ecc, colour, ansi, ansi_capable, minutes;
};

static inline void expect_caller(const caller_fields &want)
{
    const caller_record &r = caller_info;
    EXPECT_STREQ(r.user_name, want.name);
    EXPECT_STREQ(r.node_text, want.node);
    EXPECT_STREQ(r.connect_speed, want.speed);
    EXPECT_STREQ(r.dte_speed, want.dte);
    EXPECT_EQ(r.com_port, want.port);
    EXPECT_EQ(r.record_number, want.record);
    EXPECT_EQ(r.error_corrected, want.ecc);
    EXPECT_EQ(colour_flag, want.colour);
    EXPECT_EQ(ansi_flag, want.ansi);
    EXPECT_EQ(r.ansi_capable, want.ansi_capable);
    EXPECT_EQ(r.minutes_granted, want.minutes);
}

/* Every text field the reader filled holds no control character. */
static inline void expect_printable_fields(void)
{
    const caller_record &r = caller_info;
    for (const char *t : { r.user_name, r.city, r.security_text, r.node_text, r.connect_speed,
                           r.dte_speed, r.logon_time, r.event_time })
        for (const char *p = t; *p; p++)
            EXPECT_GE((unsigned char)*p, 32u) << "in \"" << t << "\"";
}

static inline std::vector<unsigned char> slurp(const std::string &path)
{
    std::vector<unsigned char> v;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return v;
    int c;
    while ((c = fgetc(f)) != EOF)
        v.push_back((unsigned char)c);
    fclose(f);
    return v;
}

static inline void spill(const std::string &path, const std::vector<unsigned char> &v)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (!v.empty())
        fwrite(v.data(), 1, v.size(), f);
    fclose(f);
}

static inline int remove_scratch_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

/* The scratch folders this process made, removed when it ends (not when
 * a child of it forked for a death test does). */
static std::vector<std::string> scratch_made;
static pid_t scratch_owner;

static inline void remove_scratch_dirs(void)
{
    if (getpid() != scratch_owner)
        return;
    for (const std::string &d : scratch_made)
        nftw(d.c_str(), remove_scratch_entry, 8, FTW_DEPTH | FTW_PHYS);
    scratch_made.clear();
}

inline unsigned scratch_number(void)     /* one count for every file of the binary */
{
    static unsigned made;
    return made++;
}

/* A new folder whose name no other folder shares in any case: the door
 * layer upper-cases a drop file's path and the sim's DOS finds it in any
 * case, so a folder of random letters could stand for another test's. */
static inline std::string scratch_dir(void)
{
    char d[64];
    for (;;) {
        snprintf(d, sizeof d, "/tmp/drop-%ld-%u", (long)getpid(), scratch_number());
        if (mkdir(d, 0700) == 0)
            break;
        if (errno != EEXIST)
            return std::string("/tmp");
    }
    if (scratch_made.empty() && scratch_owner != getpid()) {
        scratch_owner = getpid();
        atexit(remove_scratch_dirs);
    }
    scratch_made.push_back(d);
    return std::string(d);
}

/* Copies src into a fresh folder under the same file name; returns the copy's path. */
static inline std::string scratch_copy(const std::string &src)
{
    std::string name = src.substr(src.find_last_of('/') + 1);
    std::string dst = scratch_dir() + "/" + name;
    spill(dst, slurp(src));
    return dst;
}

static inline std::string own_fixture(const char *rel)
{
    return std::string(TEST_FIXTURES) + "/drop/" + rel;
}

#endif
