/* unit_main.cc -- the entry of every unit-test binary: before each test the
 * whole system starts afresh, so a binary runs whole, in any order. */
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

/* A test may set a file-size limit to play a full disk.  The limit is the
 * process's own, so the harness's output to a file would stop at it too:
 * standard output or error that is a file goes through a pipe instead, to
 * a child that writes it with the limit of the start.  A terminal or a
 * pipe (as under CTest) is written directly. */
struct copier { int fd, also, saved; pid_t pid; };
static struct copier copiers[2];
static int copier_count;

static int regular_file(int fd, struct stat *st)
{
    return fstat(fd, st) == 0 && S_ISREG(st->st_mode);
}

static void copy_until_closed(int from, int to)
{
    static char buf[65536];
    for (;;) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(0);
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                _exit(1);
            done += w;
        }
    }
}

/* fd (and fd 2 as well, when also is set: the same file) from here on
 * writes into a pipe that a child copies into the file fd was. */
static void route_through_pipe(int fd, int also)
{
    int p[2];
    if (pipe(p) != 0)
        return;
    fflush(0);
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return;
    }
    if (pid == 0) {
        signal(SIGINT, SIG_IGN);        /* the output goes on until the harness ends */
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        close(p[1]);
        copy_until_closed(p[0], fd);
    }
    close(p[0]);
    struct copier *c = &copiers[copier_count++];
    c->fd = fd;
    c->also = also;
    c->saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    c->pid = pid;
    dup2(p[1], fd);
    if (also)
        dup2(p[1], 2);
    close(p[1]);
}

static void output_out_of_reach(void)
{
    struct stat out, err;
    int out_file = regular_file(1, &out), err_file = regular_file(2, &err);
    int same = out_file && err_file && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
    if (out_file)
        route_through_pipe(1, same);
    if (err_file && !same)
        route_through_pipe(2, 0);
}

/* The files back on their own descriptors, and every byte in them before
 * the harness ends.  A program a test started that still holds the pipe
 * open is not waited for more than a few seconds. */
static void output_done(void)
{
    fflush(0);
    setrlimit(RLIMIT_FSIZE, &start_fsize);
    for (int i = 0; i < copier_count; i++) {
        if (copiers[i].saved < 0)
            continue;
        dup2(copiers[i].saved, copiers[i].fd);
        if (copiers[i].also)
            dup2(copiers[i].saved, 2);
    }
    for (int i = 0; i < copier_count; i++) {
        for (int waited = 0; waited < 500; waited++) {
            if (waitpid(copiers[i].pid, 0, WNOHANG) != 0)
                break;
            usleep(10000);
        }
    }
}

class fresh_system : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { system_fresh(); }
    /* Before the result is printed (end events reach this listener first)
     * and before a report file is written: no test's limit on them. */
    void OnTestEnd(const testing::TestInfo &) override { setrlimit(RLIMIT_FSIZE, &start_fsize); }
};

int main(int argc, char **argv)
{
    output_out_of_reach();
    testing::InitGoogleTest(&argc, argv);
    take_start_state();
    testing::UnitTest::GetInstance()->listeners().Append(new fresh_system);
    int rc = RUN_ALL_TESTS();
    output_done();
    return rc;
}
