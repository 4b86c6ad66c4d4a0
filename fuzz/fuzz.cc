/* fuzz.cc -- the folder, the start state and the files of a fuzz target. */
#include "fuzz/fuzz.h"

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "pc/sim/sim.h"

/* The system code's globals, gathered by tests/lib/system_state.ld. */
extern "C" unsigned char __system_state_start[], __system_state_end[];
// The globals as they were before the first input; fuzz_fresh copies them back.
static unsigned char *start_image;
// mkdtemp writes the real name over the X's, so this must be a writable array.
static char folder[] = "/tmp/elderon-fuzzXXXXXX";

/* The range holds the sanitizer's guard zones between globals. */
__attribute__((no_sanitize("address")))
static void copy_bytes(unsigned char *to, const unsigned char *from, size_t n)
{
    // A plain loop, since the sanitizer also checks memcpy when it is called from a function it
    // leaves alone.
    for (size_t i = 0; i < n; i++)
        to[i] = from[i];
}

static int remove_one(const char *path, const struct stat *st, int kind, struct FTW *at)
{
    // The result is 0 even when a removal fails, so that the walk goes on to the rest.
    remove(path);
    return 0;
}

static void remove_folder(void)
{
    // The process leaves the folder first. FTW_DEPTH hands over the contents before the folder,
    // which is then empty and can go, and FTW_PHYS follows no links out of it.
    if (chdir("/") == 0)
        nftw(folder, remove_one, 8, FTW_DEPTH | FTW_PHYS);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (!mkdtemp(folder) || chdir(folder) != 0)
        abort();
    // abort runs no exit handlers, so a failed check leaves the folder behind.
    atexit(remove_folder);
    size_t n = (size_t)(__system_state_end - __system_state_start);
    start_image = (unsigned char *)malloc(n ? n : 1);
    copy_bytes(start_image, __system_state_start, n);
    return 0;
}

void fuzz_fresh(void)
{
    DIR *d = opendir(".");      /* an empty folder: no file of the last input */
    for (struct dirent *e; d && (e = readdir(d)) != 0;)
        if (e->d_name[0] != '.')
            unlink(e->d_name);
    if (d)
        closedir(d);
    copy_bytes(__system_state_start, start_image, (size_t)(__system_state_end - __system_state_start));
    sim_reset();
}

void fuzz_put(const char *name, const uint8_t *data, size_t size)
{
    FILE *f = fopen(name, "wb");
    if (!f)
        abort();
    // An empty input still makes a file, of length 0.
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

void fuzz_put(const char *name, const std::string &bytes)
{
    fuzz_put(name, (const uint8_t *)bytes.data(), bytes.size());
}

std::string fuzz_file(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (!f)
        return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

void fuzz_fail(const char *what)
{
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

void fuzz_shown(const char *text)
{
    for (const char *p = text; *p; p++)
        if ((unsigned char)*p < 32)
            fuzz_fail("a control byte in a text field");
}
