/* dos_exec.cc -- DOS 4B00h: run a host program with the command tail and wait for it. */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "pc/sim/machine.h"

#define MAX_ARGS 32

uint8_t last_exit_code;

/* The tail of the parameter block at ES:BX (its far pointer at offset 2):
 * a length byte, the text, CR. */
static void read_tail(struct regs *r, char *out, int cap)
{
    uint16_t off = (uint16_t)(pc_peekb(r->es, (uint16_t)(r->bx + 2)) | pc_peekb(r->es, (uint16_t)(r->bx + 3)) << 8);
    uint16_t seg = (uint16_t)(pc_peekb(r->es, (uint16_t)(r->bx + 4)) | pc_peekb(r->es, (uint16_t)(r->bx + 5)) << 8);
    int len = pc_peekb(seg, off);
    int n = 0;
    for (int i = 0; i < len && n < cap - 1; i++) {
        char c = (char)pc_peekb(seg, (uint16_t)(off + 1 + i));
        if (c == '\r')
            break;
        out[n++] = c;
    }
    out[n] = 0;
}

static int split_args(char *tail, char **argv, int max)
{
    int n = 0;
    for (char *p = tail; *p && n < max;) {
        while (*p == ' ' || *p == '\t')
            *p++ = 0;
        if (!*p)
            break;
        argv[n++] = p;
        while (*p && *p != ' ' && *p != '\t')
            p++;
    }
    return n;
}

static int run(const char *path, char **argv)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0)
        return 8;
    struct sigaction ign, old_int, old_quit;
    memset(&ign, 0, sizeof ign);
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGQUIT, &ign, &old_quit);
    term_suspend();
    pid_t pid = fork();
    if (pid == 0) {
        sigaction(SIGINT, &old_int, 0);
        sigaction(SIGQUIT, &old_quit, 0);
        execv(path, argv);
        int e = errno;
        if (write(report[1], &e, sizeof e) < 0) {}
        _exit(127);
    }
    close(report[1]);
    int code = 0, e = 0;
    if (pid < 0) {
        code = 8;
    } else {
        if (read(report[0], &e, sizeof e) == (ssize_t)sizeof e)
            code = e == ENOENT ? PC_ENOENT : e == ENOMEM ? 8 : PC_EACCES;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        last_exit_code = WIFEXITED(status) ? (uint8_t)WEXITSTATUS(status) : 0;
    }
    close(report[0]);
    term_resume();
    sigaction(SIGINT, &old_int, 0);
    sigaction(SIGQUIT, &old_quit, 0);
    return code;
}

void dos_exec_call(struct regs *r)
{
    char name[256], host[1024], tail[130];
    char *argv[MAX_ARGS + 2];
    struct stat st;
    if (r->al != 0)
        return dos_fail(r, 1);
    if (far_string(r->ds, r->dx, name, (int)sizeof name) < 0)
        return dos_fail(r, PC_ENOPATH);
    int rc = path_resolve(name, host, (int)sizeof host);
    if (rc)
        return dos_fail(r, (uint16_t)rc);
    if (stat(host, &st) != 0 || !S_ISREG(st.st_mode))
        return dos_fail(r, PC_ENOENT);
    read_tail(r, tail, (int)sizeof tail);
    argv[0] = host;
    int n = split_args(tail, argv + 1, MAX_ARGS);
    argv[n + 1] = 0;
    rc = run(host, argv);
    if (rc)
        dos_fail(r, (uint16_t)rc);
}
