/* unit_main.cc -- the entry of every unit-test binary: before each test the
 * whole system starts afresh, so a binary runs whole, in any order. */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>
#include "pc/sim/sim.h"

extern char **environ;
/* The system code's globals, gathered by system_state.ld. */
extern "C" unsigned char __system_state_start[], __system_state_end[];

static unsigned char *start_image;
/* The states tests left, kept: what their globals pointed at stays
 * reachable, as at the end of a process of its own, so a leak checker
 * reports only what a test itself lost. */
struct left_state { struct left_state *next; unsigned char bytes[1]; };
static struct left_state *left_states;
static char **start_env;
static char start_dir[PATH_MAX];
static struct rlimit start_fsize;     /* a test may play a full disk */

/* The range holds the globals' guard zones under AddressSanitizer, so the
 * copy is a plain loop the sanitizer does not check (volatile, so that it
 * never becomes a call of the checked memcpy). */
__attribute__((no_sanitize("address")))
static void copy_bytes(unsigned char *to, const unsigned char *from, size_t n)
{
    volatile unsigned char *d = to;
    const volatile unsigned char *s = from;
    for (size_t i = 0; i < n; i++)
        d[i] = s[i];
}

static void take_start_state(void)
{
    size_t n = (size_t)(__system_state_end - __system_state_start);
    start_image = (unsigned char *)malloc(n ? n : 1);
    copy_bytes(start_image, __system_state_start, n);
    int count = 0;
    while (environ[count])
        count++;
    start_env = (char **)calloc((size_t)count + 1, sizeof *start_env);
    for (int i = 0; i < count; i++)
        start_env[i] = strdup(environ[i]);
    if (!getcwd(start_dir, sizeof start_dir))
        strcpy(start_dir, "/");
    getrlimit(RLIMIT_FSIZE, &start_fsize);
}

/* The process as it started: environment, current folder, file-size limit,
 * the system's globals at their start values, and a machine just powered on. */
static void system_fresh(void)
{
    clearenv();
    for (char **e = start_env; *e; e++)
        putenv(*e);
    if (chdir(start_dir) != 0)
        ADD_FAILURE() << "cannot return to " << start_dir;
    setrlimit(RLIMIT_FSIZE, &start_fsize);
    size_t n = (size_t)(__system_state_end - __system_state_start);
    struct left_state *left = (struct left_state *)malloc(sizeof *left + n);
    if (left) {
        copy_bytes(left->bytes, __system_state_start, n);
        left->next = left_states;
        left_states = left;
    }
    copy_bytes(__system_state_start, start_image, n);
    sim_reset();
}

class fresh_system : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { system_fresh(); }
};

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    take_start_state();
    testing::UnitTest::GetInstance()->listeners().Append(new fresh_system);
    return RUN_ALL_TESTS();
}
