/* dos_test.cc -- DOS files on host folders: names, sharing, read-only, search, clock, exec. */
#include <gtest/gtest.h>
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "pc/pc.h"
#include "pc/sim/share.h"
#include "pc/sim/sim.h"

// Runs the simulated DOS calls against real files in a host folder and compares what DOS reports
// with what the host sees through stat() and access(). The file tests begin with make_dir(), which
// leaves a fresh folder as the current directory, so the relative names in a test resolve there. A
// failed call returns its DOS error code negated, and a successful open or create returns a
// handle. Where sharing matters, forked children make the competing calls as separate programs.
// The last tests cover the machine clock, a hook on the DOS interrupt and the running of host
// programs.
static char made[32];

static void remove_made(void)
{
    char cmd[80];
    // An empty name must not reach the rm below. The process also steps out of the folder first,
    // as it is normally the current directory.
    if (!made[0] || chdir("/") != 0)
        return;
    // Write permission is put back first, because rm cannot empty a folder it may not write to.
    // The name is 17 characters and is used twice, so the command takes 22 + 34 + 1 = 57 of the 80
    // bytes.
    snprintf(cmd, sizeof cmd, "chmod -R u+w %s; rm -rf %s", made, made);
    if (system(cmd) != 0) {}
    // Cleared even when the command failed, so a removal is tried once only.
    made[0] = 0;
}

/* A fresh folder as the current directory, with a few files; gone at exit. */
static std::string make_dir(void)
{
    // A name left from an earlier test means the exit handler is already registered; only the old
    // folder has to go.
    if (made[0])
        remove_made();
    else
        atexit(remove_made);
    // mkdtemp() writes the final name over the X's in place, so the template is copied in anew
    // each time, and remove_made() then finds the real name here.
    strcpy(made, "/tmp/simdosXXXXXX");
    std::string dir = mkdtemp(made);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    // The host names are in lower or mixed case on purpose: a test that asks for CHAIN.TXT or
    // NODE1 passes only if the match ignores case.
    mkdir("Node1", 0755);
    FILE *f = fopen("chain.txt", "w");
    fputs("chain", f);
    fclose(f);
    f = fopen("Node1/Door.Sys", "w");
    fputs("COM1:", f);
    fclose(f);
    return dir;
}

static std::string upper(std::string s)
{
    // toupper() is undefined for negative values other than EOF, which a plain char above 127 may
    // be; hence the cast.
    for (auto &c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

// Gives the contents, up to 64 bytes, or the error as text, so that one table can expect either: a
// return of -2 becomes "error 2".
static std::string read_all(const char *name)
{
    char buf[64];
    int16_t h = pc_dos_open(name, PC_READ);
    if (h < 0)
        return "error " + std::to_string(-h);
    int16_t n = pc_dos_read(h, buf, sizeof buf);
    pc_dos_close(h);
    return std::string(buf, n > 0 ? n : 0);
}

TEST(DosFiles, names_match_in_any_case_and_either_slash)
{
    sim_reset();
    std::string dir = make_dir();
    // Drive D: now stands for the test folder, so the D: path and the full host path in capitals
    // must lead to the same file. In the table, error 2 is a missing file in a folder that exists,
    // and error 3 a folder or drive that cannot be found.
    setenv("PC_DRIVE_D", dir.c_str(), 1);
    std::string abs = upper(dir) + "/NODE1/DOOR.SYS";
    struct { std::string name, want; } cases[] = {
        {"CHAIN.TXT", "chain"},
        {"chain.txt", "chain"},
        {"node1\\DOOR.SYS", "COM1:"},
        {"NODE1/door.sys", "COM1:"},
        {abs, "COM1:"},
        {"D:\\NODE1\\DOOR.SYS", "COM1:"},
        {"C:" + abs, "COM1:"},
        {"NOFILE.TXT", "error 2"},
        {"NOFOLDER\\DOOR.SYS", "error 3"},
        {"Q:\\X", "error 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_all(c.name.c_str()), c.want) << c.name;
    unsetenv("PC_DRIVE_D");
}

TEST(DosFiles, create_keeps_the_name_and_replaces_a_match)
{
    sim_reset();
    make_dir();
    int16_t h = pc_dos_create("NewFile.DAT", 0);
    // DOS keeps handles 0 to 4 for the standard devices, so a program's first file gets 5 or more.
    ASSERT_GE(h, 5);
    EXPECT_EQ(pc_dos_write(h, "abcdef", 6), 6);
    // Place 2 in a file of 6 tells the results apart: had the length call left the place at the
    // end, the next seek would say 6 and the empty write would cut nothing.
    EXPECT_EQ(pc_dos_seek(h, 2, PC_SEEK_SET), 2);
    EXPECT_EQ(pc_dos_length(h), 6);
    EXPECT_EQ(pc_dos_seek(h, 0, PC_SEEK_CUR), 2);   /* length keeps the place */
    EXPECT_EQ(pc_dos_write(h, "", 0), 0);           /* a write of nothing cuts here */
    EXPECT_EQ(pc_dos_length(h), 2);
    EXPECT_EQ(pc_dos_close(h), 0);
    EXPECT_EQ(access("NewFile.DAT", F_OK), 0);
    h = pc_dos_create("CHAIN.TXT", 0);
    ASSERT_GE(h, 5);
    pc_dos_close(h);
    struct stat st;
    EXPECT_EQ(stat("chain.txt", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_NE(access("CHAIN.TXT", F_OK), 0);        /* no second file beside it */
    // Nothing was opened since this handle was closed, so its number cannot have passed to another
    // file.
    EXPECT_EQ(pc_dos_close(h), -PC_EBADF);
    EXPECT_EQ(pc_dos_write(h, "x", 1), -PC_EBADF);
}

/* What a DOS call made in another process gets: its error code as the
 * exit code, 0 for success. */
template <typename Call> static int elsewhere(Call call)
{
    pid_t pid = fork();
    if (pid == 0) {
        sim_reset();
        int16_t rc = call();
        if (rc >= 5)
            pc_dos_close(rc);
        _exit(rc < 0 ? -rc : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static int open_elsewhere(const char *name, uint8_t mode)
{
    return elsewhere([=] { return pc_dos_open(name, mode); });
}

static int delete_elsewhere(const char *name)
{
    return elsewhere([=] { return pc_dos_delete(name); });
}

TEST(DosFiles, deny_all_keeps_other_opens_out)
{
    sim_reset();
    make_dir();
    int16_t h = pc_dos_open("chain.txt", PC_RDWR | PC_DENY_ALL);
    ASSERT_GE(h, 5);
    EXPECT_EQ(pc_dos_open("CHAIN.TXT", PC_READ | PC_DENY_NONE), -PC_ESHARE);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_READ), PC_ESHARE);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_WRITE | PC_DENY_NONE), PC_ESHARE);
    pc_dos_close(h);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_READ), 0);

    /* Compatibility mode and the sharing modes keep each other out, but for
     * reads of a file that no one writes. */
    h = pc_dos_open("chain.txt", PC_READ);
    ASSERT_GE(h, 5);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_READ | PC_DENY_ALL), PC_ESHARE);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_RDWR | PC_DENY_NONE), PC_ESHARE);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_READ | PC_DENY_NONE), 0);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_RDWR), 0);
    pc_dos_close(h);
    h = pc_dos_open("chain.txt", PC_READ | PC_DENY_NONE);
    ASSERT_GE(h, 5);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_WRITE), PC_ESHARE);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_READ), 0);
    pc_dos_close(h);

    h = pc_dos_open("chain.txt", PC_READ | PC_DENY_WRITE);
    ASSERT_GE(h, 5);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_WRITE), PC_ESHARE);
    EXPECT_EQ(open_elsewhere("chain.txt", PC_READ | PC_DENY_NONE), 0);
    pc_dos_close(h);
}

TEST(DosFiles, no_write_bits_is_the_read_only_attribute)
{
    sim_reset();
    make_dir();
    // On the host, deleting depends on the folder's permissions and root may write anyway, so the
    // refusal to delete has to come from the file's own mode bits.
    chmod("chain.txt", 0444);
    EXPECT_EQ(pc_dos_open("CHAIN.TXT", PC_WRITE), -PC_EACCES);
    EXPECT_EQ(pc_dos_open("CHAIN.TXT", PC_RDWR), -PC_EACCES);
    EXPECT_EQ(pc_dos_create("CHAIN.TXT", 0), -PC_EACCES);
    EXPECT_EQ(pc_dos_delete("CHAIN.TXT"), -PC_EACCES);
    EXPECT_EQ(read_all("CHAIN.TXT"), "chain");
    EXPECT_EQ(access("chain.txt", F_OK), 0);

    int16_t h = pc_dos_create("LOCKED.DAT", PC_ATTR_READONLY);
    ASSERT_GE(h, 5);
    EXPECT_EQ(pc_dos_write(h, "x", 1), 1);          /* the creating handle may write */
    pc_dos_close(h);
    struct stat st;
    ASSERT_EQ(stat("LOCKED.DAT", &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);

    chmod("chain.txt", 0644);
    EXPECT_EQ(pc_dos_delete("chain.TXT"), 0);
    EXPECT_EQ(pc_dos_delete("chain.TXT"), -PC_ENOENT);
}

/* 43h: what it gets and sets is what opens, deletes and finds then see. */
TEST(DosFiles, attributes_are_got_and_set_as_opens_and_finds_see_them)
{
    sim_reset();
    make_dir();
    const uint16_t R = PC_ATTR_READONLY, H = PC_ATTR_HIDDEN, S = PC_ATTR_SYSTEM, DIR = 0x10;
    EXPECT_EQ(pc_dos_attr("CHAIN.TXT"), 0);
    EXPECT_EQ(pc_dos_attr("node1"), DIR);
    EXPECT_EQ(pc_dos_attr("NOFILE.DAT"), -PC_ENOENT);
    EXPECT_EQ(pc_dos_attr("NOFOLDER\\X.DAT"), -PC_ENOPATH);
    EXPECT_EQ(pc_dos_set_attr("NOFILE.DAT", R), -PC_ENOENT);
    EXPECT_EQ(pc_dos_set_attr("CHAIN.TXT", DIR), -PC_EACCES);      /* no file becomes a folder */
    EXPECT_EQ(pc_dos_set_attr("CHAIN.TXT", 0x08), -PC_EACCES);     /* nor a volume label */

    struct { uint16_t set, got; int16_t write, find_plain, find_hs; } cases[] = {
        {R, R, -PC_EACCES, 0, 0},                   /* read-only files are found by any search */
        {H | S, H | S, 0, -PC_ENOMORE, 0},          /* the read-only bit cleared again */
        {H | 0x20, H, 0, -PC_ENOMORE, 0},           /* archive is taken and not kept */
        {R | H, R | H, -PC_EACCES, -PC_ENOMORE, 0},
        {0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pc_dos_set_attr("chain.txt", c.set), 0) << c.set;
        EXPECT_EQ(pc_dos_attr("CHAIN.TXT"), c.got) << c.set;
        int16_t h = pc_dos_open("CHAIN.TXT", PC_RDWR);
        EXPECT_EQ(h < 0 ? h : 0, c.write) << c.set;
        if (h >= 0)
            pc_dos_close(h);
        EXPECT_EQ(pc_dos_find("CHAIN.TXT", 0), c.find_plain) << c.set;
        EXPECT_EQ(pc_dos_find("CHAIN.TXT", H | S), c.find_hs) << c.set;
    }
    EXPECT_EQ(read_all("CHAIN.TXT"), "chain");

    EXPECT_EQ(pc_dos_set_attr("NODE1", H), 0);      /* a folder may be hidden */
    EXPECT_EQ(pc_dos_attr("NODE1"), DIR | H);
    EXPECT_EQ(pc_dos_find("NODE1", DIR), -PC_ENOMORE);
    EXPECT_EQ(pc_dos_find("NODE1", DIR | H), 0);
}

TEST(DosFiles, find_sees_hidden_files_and_wildcards)
{
    sim_reset();
    make_dir();
    // A host name that starts with a dot counts as hidden, so the search finds it only when the
    // hidden attribute is asked for.
    fclose(fopen(".hidden", "w"));
    struct { const char *name; uint16_t attr; int16_t want; } cases[] = {
        {"CHAIN.TXT", 0, 0},
        {"*.TXT", 0, 0},
        {"CH?IN.*", 0, 0},
        {"NODE1\\DOOR.*", 0, 0},
        {".HIDDEN", PC_ATTR_HIDDEN, 0},
        {".HIDDEN", 0, -PC_ENOMORE},
        {"*.DAT", 0, -PC_ENOMORE},
        {"NOFOLDER\\*.*", 0, -PC_ENOPATH},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pc_dos_find(c.name, c.attr), c.want) << c.name;
}

TEST(DosFiles, create_keeps_the_hidden_and_system_attributes)
{
    make_dir();
    struct { const char *name; uint16_t attr; } made_files[] = {
        {"PLAIN.DAT", 0}, {"HID.DAT", PC_ATTR_HIDDEN}, {"SYS.DAT", PC_ATTR_SYSTEM},
        {"BOTH.DAT", PC_ATTR_HIDDEN | PC_ATTR_SYSTEM},
    };
    for (const auto &m : made_files) {
        int16_t h = pc_dos_create(m.name, m.attr);
        ASSERT_GE(h, 5) << m.name;
        pc_dos_close(h);
    }
    // A search finds a file when every hidden or system bit the file has is also in the search.
    // BOTH.DAT needs H and S together, while PLAIN.DAT, with neither, is found whatever is asked.
    const uint16_t H = PC_ATTR_HIDDEN, S = PC_ATTR_SYSTEM;
    struct { const char *name; uint16_t attr; int16_t want; } cases[] = {
        {"PLAIN.DAT", 0, 0}, {"PLAIN.DAT", H | S, 0},
        {"HID.DAT", 0, -PC_ENOMORE}, {"HID.DAT", S, -PC_ENOMORE}, {"HID.DAT", H, 0},
        {"SYS.DAT", 0, -PC_ENOMORE}, {"SYS.DAT", H, -PC_ENOMORE}, {"SYS.DAT", S, 0},
        {"BOTH.DAT", H, -PC_ENOMORE}, {"BOTH.DAT", H | S, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pc_dos_find(c.name, c.attr), c.want) << c.name << " " << c.attr;
    EXPECT_EQ(read_all("HID.DAT"), "");             /* hidden is not locked */

    int16_t h = pc_dos_create("HID.DAT", 0);        /* a create sets the attributes anew */
    ASSERT_GE(h, 5);
    pc_dos_close(h);
    EXPECT_EQ(pc_dos_find("HID.DAT", 0), 0);
}

/* As under SHARE, a file that any program has open is not deleted, whatever
 * the sharing it was opened with, and goes once the last open is closed. */
TEST(DosFiles, an_open_file_is_not_deleted)
{
    make_dir();
    static const uint8_t modes[] = {PC_READ | PC_DENY_NONE, PC_RDWR | PC_DENY_WRITE, PC_RDWR | PC_DENY_ALL};
    for (uint8_t mode : modes) {
        int16_t h = pc_dos_open("chain.txt", mode);
        ASSERT_GE(h, 5);
        EXPECT_EQ(delete_elsewhere("CHAIN.TXT"), PC_ESHARE) << (int)mode;
        EXPECT_EQ(pc_dos_delete("CHAIN.TXT"), -PC_ESHARE) << (int)mode;
        pc_dos_close(h);
        // The refused deletes must have left the contents alone, and the next mode needs the file.
        EXPECT_EQ(read_all("chain.txt"), "chain");
    }
    EXPECT_EQ(delete_elsewhere("CHAIN.TXT"), 0);
    EXPECT_NE(access("chain.txt", F_OK), 0);
    EXPECT_EQ(pc_dos_delete("CHAIN.TXT"), -PC_ENOENT);
}

TEST(DosFiles, create_new_never_touches_a_file_that_is_there)
{
    make_dir();
    EXPECT_EQ(pc_dos_create_new("CHAIN.TXT", 0), -PC_EEXIST);
    EXPECT_EQ(read_all("chain.txt"), "chain");
    // Even for a read-only file the answer is that it exists, not that access is denied.
    chmod("chain.txt", 0444);
    EXPECT_EQ(pc_dos_create_new("chain.txt", 0), -PC_EEXIST);
    int16_t h = pc_dos_create_new("FRESH.DAT", PC_ATTR_HIDDEN);
    ASSERT_GE(h, 5);
    EXPECT_EQ(pc_dos_write(h, "ab", 2), 2);
    pc_dos_close(h);
    EXPECT_EQ(pc_dos_find("FRESH.DAT", PC_ATTR_HIDDEN), 0);
    EXPECT_EQ(pc_dos_find("FRESH.DAT", 0), -PC_ENOMORE);
    EXPECT_EQ(pc_dos_create_new("FRESH.DAT", 0), -PC_EEXIST);
    EXPECT_EQ(read_all("FRESH.DAT"), "ab");
    EXPECT_EQ(pc_dos_create_new("NOFOLDER\\X.DAT", 0), -PC_ENOPATH);
}

/* Whether a dosemu2 node finds the fact `suffix` of the host file `name`
 * held: an exclusive flock on its lock folder fails. */
static int dosemu2_finds_held(const char *name, const char *suffix)
{
    char real[PATH_MAX], folder[PATH_MAX + 64];
    if (!realpath(name, real))
        return -1;
    for (char *p = real; *p; p++)
        if (*p == '/')
            *p = '\\';
    snprintf(folder, sizeof folder, "/tmp/dosemu2_%d/dosemu2_sh/%s%s", (int)getuid(), real, suffix);
    int fd = open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return 0;
    int held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

/* A program keeps the lock folders of a file it has closed for its next
 * open, but to everyone else the file is as free as if it had removed
 * them: a dosemu2 node may take what it held, another process may open
 * it with all sharing denied; and it is held again while opened again.
 * A forked copy takes folders of its own: were it to share its parent's
 * open of a folder, its close would drop the parent's hold. */
TEST(DosFiles, a_closed_file_is_free_to_others_and_held_again_on_the_next_open)
{
    sim_reset();
    make_dir();
    static const char *const facts[] = {"", ".R", ".W", ".denyR", ".denyW", ".noncompat"};
    for (int round = 0; round < 2; round++) {
        int16_t h = pc_dos_open("chain.txt", PC_RDWR | PC_DENY_ALL);
        ASSERT_GE(h, 5);
        for (const char *f : facts)
            EXPECT_EQ(dosemu2_finds_held("chain.txt", f), 1) << round << f;
        pc_dos_close(h);
        for (const char *f : facts)
            EXPECT_EQ(dosemu2_finds_held("chain.txt", f), 0) << round << f;
        EXPECT_EQ(open_elsewhere("chain.txt", PC_RDWR | PC_DENY_ALL), 0) << round;
    }

    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    if (pid == 0) {             /* no reset: the parent's folders are here, unheld */
        char c;
        int16_t k = pc_dos_open("chain.txt", PC_READ | PC_DENY_NONE);
        if (write(done[1], "o", 1) != 1 || read(go[0], &c, 1) != 1)
            _exit(2);
        if (k >= 0)
            pc_dos_close(k);
        _exit(k >= 0 ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(done[0], &c, 1), 1);
    int16_t h = pc_dos_open("chain.txt", PC_READ | PC_DENY_WRITE);
    EXPECT_GE(h, 5);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const char *f : {"", ".R", ".denyW", ".noncompat"})
        EXPECT_EQ(dosemu2_finds_held("chain.txt", f), 1) << "after the child's close" << f;
    EXPECT_EQ(open_elsewhere("chain.txt", PC_WRITE), PC_ESHARE);
    pc_dos_close(h);
    for (int fd : {go[0], go[1], done[0], done[1]})
        close(fd);
}

/* Past the folders a program keeps, the oldest it holds nothing in go; one
 * it holds in stays held, and every file it has closed stays free. */
TEST(DosFiles, lock_folders_kept_are_bounded_and_a_held_one_stays)
{
    sim_reset();
    std::string dir = make_dir();
    int16_t h = pc_dos_open("chain.txt", PC_RDWR | PC_DENY_ALL);
    ASSERT_GE(h, 5);
    char name[16];
    for (int i = 0; i < 60; i++) {     /* 5 folders each */
        snprintf(name, sizeof name, "F%d.DAT", i);
        fclose(fopen(name, "w"));
        int16_t k = pc_dos_open(name, PC_RDWR | PC_DENY_NONE);
        ASSERT_GE(k, 5) << name;
        pc_dos_close(k);
    }
    for (const char *f : {"", ".R", ".W", ".denyR", ".denyW", ".noncompat"})
        EXPECT_EQ(dosemu2_finds_held("chain.txt", f), 1) << f;
    for (const char *n : {"F0.DAT", "F59.DAT"}) {
        EXPECT_EQ(dosemu2_finds_held(n, ".W"), 0) << n;
        EXPECT_EQ(open_elsewhere(n, PC_RDWR | PC_DENY_ALL), 0) << n;
    }
    char real[PATH_MAX];
    ASSERT_TRUE(realpath(dir.c_str(), real));
    for (char *p = real; *p; p++)
        if (*p == '/')
            *p = '\\';
    char top[64];
    snprintf(top, sizeof top, "/tmp/dosemu2_%d/dosemu2_sh", (int)getuid());
    DIR *d = opendir(top);
    ASSERT_TRUE(d);
    int kept = 0;
    for (struct dirent *e; (e = readdir(d)) != 0;)
        kept += strncmp(e->d_name, real, strlen(real)) == 0;
    closedir(d);
    EXPECT_LE(kept, 128);
    EXPECT_GE(kept, 6);
    pc_dos_close(h);
}

/* This process's folders made ahead in dosemu2's `kind` folder. */
static int ready_here(const char *kind)
{
    char top[64], own[32];
    snprintf(top, sizeof top, "/tmp/dosemu2_%d/%s", (int)getuid(), kind);
    snprintf(own, sizeof own, "LCK..%d_", (int)getpid());
    DIR *d = opendir(top);
    int n = 0;
    for (struct dirent *e; d && (e = readdir(d)) != 0;) {
        if (strncmp(e->d_name, ".ready.", 7) != 0)
            continue;
        std::string inner = std::string(top) + "/" + e->d_name;
        DIR *in = opendir(inner.c_str());
        for (struct dirent *f; in && (f = readdir(in)) != 0;)
            n += strncmp(f->d_name, own, strlen(own)) == 0;
        if (in)
            closedir(in);
    }
    if (d)
        closedir(d);
    return n;
}

/* A node waiting for its caller makes its first opens' folders ahead; an
 * open then moves them into place and they are lock folders as any other,
 * held while it is open and free to others after; the rest go at the end. */
TEST(DosFiles, folders_made_ahead_become_the_first_opens_locks)
{
    sim_reset();
    make_dir();
    share_ready();
    EXPECT_EQ(ready_here("dosemu2_sh"), 6);
    EXPECT_EQ(ready_here("dosemu2_ex"), 2);
    int16_t h = pc_dos_open("chain.txt", PC_RDWR | PC_DENY_ALL);   /* six facts and a gate */
    ASSERT_GE(h, 5);
    EXPECT_EQ(ready_here("dosemu2_sh"), 0);
    EXPECT_EQ(ready_here("dosemu2_ex"), 1);
    for (const char *f : {"", ".R", ".W", ".denyR", ".denyW", ".noncompat"})
        EXPECT_EQ(dosemu2_finds_held("chain.txt", f), 1) << f;
    EXPECT_EQ(open_elsewhere("chain.txt", PC_READ), PC_ESHARE);
    pc_dos_close(h);
    for (const char *f : {"", ".R", ".W", ".denyR", ".denyW", ".noncompat"})
        EXPECT_EQ(dosemu2_finds_held("chain.txt", f), 0) << f;
    EXPECT_EQ(open_elsewhere("chain.txt", PC_RDWR | PC_DENY_ALL), 0);
    share_end();
    EXPECT_EQ(ready_here("dosemu2_ex"), 0);
}

/* Eight processes open one file with all sharing denied, as fast as they
 * can: while one holds it no other may, so a host file that only a holder
 * makes and removes is never found made by another. */
TEST(DosFiles, two_opens_at_one_instant_cannot_both_pass_a_deny_all)
{
    make_dir();
    fclose(fopen("SHARED.DAT", "w"));
    pid_t kids[8];
    for (auto &pid : kids) {
        pid = fork();
        if (pid == 0) {
            sim_reset();
            int held = 0, clash = 0;
            while (held < 300) {
                int16_t h = pc_dos_open("SHARED.DAT", PC_RDWR | PC_DENY_ALL);
                // A refusal is the normal result of the race and is simply tried again; each child
                // goes on until it has held the file 300 times.
                if (h == -PC_ESHARE)
                    continue;
                // Any other error ends the child with 100 added, so error 2 shows as exit code 102
                // and is not taken for a clash.
                if (h < 0)
                    _exit(100 + -h);
                // Mode "wx" fails if the file exists, which here means another process is holding
                // SHARED.DAT at the same moment.
                FILE *f = fopen("HOLDER", "wx");
                if (f)
                    fclose(f);
                else
                    clash++;
                // Removed before the close: once the handle is released, the next holder could
                // find the marker and count a clash that never was.
                unlink("HOLDER");
                pc_dos_close(h);
                held++;
            }
            _exit(clash ? 1 : 0);
        }
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

/* A create-new makes the file and opens it in one step, as DOS does: other
 * processes that open the name with all sharing denied as fast as they can
 * never get in between, so the maker never finds its own new file held. */
TEST(DosFiles, a_new_file_is_its_makers_before_anyone_can_open_it)
{
    make_dir();
    pid_t kids[4];
    for (auto &pid : kids) {
        pid = fork();
        if (pid == 0) {
            sim_reset();
            // The children stop when DONE appears; the limit on tries ends them even if it never
            // does.
            for (int i = 0; i < 200000 && access("DONE", F_OK) != 0; i++) {
                int16_t h = pc_dos_open("NEW.DAT", PC_RDWR | PC_DENY_ALL);
                if (h >= 0)
                    pc_dos_close(h);
            }
            _exit(0);
        }
    }
    int held = 0, made = 0;
    for (int i = 0; i < 3000; i++) {
        int16_t h = pc_dos_create_new("NEW.DAT", 0);
        // A sharing error would mean an opener got in between the making and the opening. Any
        // other error adds to neither count and shows as fewer than 3000 made.
        if (h == -PC_ESHARE)
            held++;
        else if (h >= 0 && ++made)
            pc_dos_close(h);
        // Deleted through the host, since a DOS delete is refused while a child has the file open,
        // and a name left behind would make the next create-new fail.
        unlink("NEW.DAT");
    }
    fclose(fopen("DONE", "w"));
    for (pid_t pid : kids)
        waitpid(pid, 0, 0);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(made, 3000);
}

TEST(DosClock, date_and_time_come_from_machine_time)
{
    // The start time has to be in the environment before sim_reset(), which sets the clock from
    // it.
    setenv("PC_CLOCK", "1999-12-31T23:59:30", 1);
    sim_reset();
    unsetenv("PC_CLOCK");
    sim_clock_manual(1);
    uint16_t year;
    uint8_t month, day, hour, min, sec, hund;
    pc_dos_date(&year, &month, &day);
    pc_dos_time(&hour, &min, &sec, &hund);
    EXPECT_EQ(year, 1999);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 31);
    EXPECT_EQ(hour, 23);
    EXPECT_EQ(min, 59);
    EXPECT_EQ(sec, 30);
    // 45 seconds after 23:59:30 on 31 December 1999 is 00:00:15 on 1 January 2000, so one step
    // carries through minute, hour, day, month and year.
    sim_step_us(45000000);
    pc_dos_date(&year, &month, &day);
    pc_dos_time(&hour, &min, &sec, &hund);
    EXPECT_EQ(year, 2000);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(sec, 15);
    EXPECT_EQ(sim_clock_set("2001-02-30T00:00"), -1);
    EXPECT_EQ(sim_clock_set("2024-06-01T08:00:00"), 0);
    pc_dos_date(&year, &month, &day);
    EXPECT_EQ(year, 2024);
}

/* A hook on 21h sees the buffer of each call it passes on. */
static pc_vector old_21;
static char seen[64];

static void dos_hook(struct regs *r)
{
    // Function 40h writes CX bytes from DS:DX, while 3Dh opens the name at DS:DX, which ends in a
    // zero byte; 63 is then only a limit that leaves room for the terminator in seen.
    if (r->ah == 0x40 || r->ah == 0x3D) {
        int n = r->ah == 0x40 ? r->cx : 63;
        int i = 0;
        for (; i < n && i < 63; i++)
            if (!(seen[i] = (char)pc_peekb(r->ds, (uint16_t)(r->dx + i))))
                break;
        seen[i] = 0;
    }
    // Passing the call on is what gets it carried out; the hook itself only looks.
    pc_chain(old_21, r);
}

TEST(DosCalls, a_hook_reads_ds_dx)
{
    sim_reset();
    make_dir();
    old_21 = pc_get_vector(0x21);
    pc_set_vector(0x21, pc_make_vector(dos_hook));
    EXPECT_EQ(pc_dos_write(1, "to the console", 14), 14);
    EXPECT_STREQ(seen, "to the console");
    int16_t h = pc_dos_open("chain.txt", PC_READ);
    EXPECT_STREQ(seen, "chain.txt");
    EXPECT_GE(h, 5);
    EXPECT_EQ(pc_peekb(0xE03F, 0xFFFF), 0);     /* outside any buffer: nothing */
    // Put back so that later DOS calls no longer pass through the hook.
    pc_set_vector(0x21, old_21);
}

TEST(DosCalls, exec_runs_a_host_program_and_waits)
{
    sim_reset();
    make_dir();
    EXPECT_EQ(pc_dos_exec("/bin/sh", "-c true"), 0);
    // The tab parts two arguments, so touch makes two files. RAN is looked for at once, which also
    // shows that exec waited for the program to end.
    EXPECT_EQ(pc_dos_exec("/usr/bin/touch", "ONE\tRAN"), 0);
    EXPECT_EQ(access("RAN", F_OK), 0);
    EXPECT_LT(pc_dos_exec("C:\\NO\\SUCH.EXE", ""), 0);
    // Without an execute bit the host refuses to run the file, although it exists.
    chmod("chain.txt", 0644);
    EXPECT_LT(pc_dos_exec("chain.txt", ""), 0);     /* cannot start */
}
