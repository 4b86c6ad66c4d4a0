/* dos_exec.cc -- DOS 4B00h: run a program with the command tail and wait for it.
 *
 * A DOS program's name (ELDERON.EXE) runs the sim program of the same name
 * (elderon) from the machine's program folder, PC_PROGRAMS (default: the
 * folder of this program), on this machine (remote.cc): its screen, its
 * vectors and the hooks in them, its timer, keyboard and serial lines.  A
 * host program named by its path (the host's shell as COMSPEC) runs as a
 * machine of its own that takes over where this one is: the same machine
 * time and the same serial lines, with the terminal given to it. */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "pc/sim/machine.h"
#include "pc/sim/uart.h"

#define MAX_ARGS 32
#define COMS 4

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

static int is_host_program(const char *path)
{
    unsigned char magic[4] = { 0, 0, 0, 0 };
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    ssize_t n = read(fd, magic, sizeof magic);
    close(fd);
    if (n >= 2 && magic[0] == '#' && magic[1] == '!')
        return 1;
    return n == 4 && memcmp(magic, "\177ELF", 4) == 0;
}

/* The sim program for a DOS program's name: its last part without the
 * extension, in lower case, in the program folder; 0 when there is none.
 * Only letters, digits, - and _ make a name, so no path leaves the folder. */
static int sim_program(const char *dos, char *host, int cap)
{
    const char *base = dos;
    for (const char *p = dos; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    char name[16];
    int n = 0;
    for (; base[n] && base[n] != '.'; n++) {
        char c = base[n];
        if (n == (int)sizeof name - 1 || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                          (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return 0;
        name[n] = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    name[n] = 0;
    if (!n)
        return 0;
    char dir[PATH_MAX];
    const char *folder = getenv("PC_PROGRAMS");
    if (!folder || !*folder) {
        ssize_t len = readlink("/proc/self/exe", dir, sizeof dir - 1);
        if (len <= 0)
            return 0;
        dir[len] = 0;
        char *slash = strrchr(dir, '/');
        if (!slash)
            return 0;
        *slash = 0;
        folder = dir;
    }
    if (snprintf(host, (size_t)cap, "%s/%s", folder, name) >= cap)
        return 0;
    return is_host_program(host);
}

/* In the child: the machine time and the serial lines it takes over.  A
 * line on a host descriptor goes on as that descriptor; a tty is opened
 * again by its path, which the wiring still names. */
static void hand_over(void)
{
    char text[64];
    clock_text(text, (int)sizeof text);
    setenv("PC_CLOCK", text, 1);
    for (int com = 1; com <= COMS; com++) {
        struct line *l = uart_line(com);
        if (!l || l->kind != LINE_FD || !l->up)
            continue;
        int flags = fcntl(l->rfd, F_GETFD);
        if (flags >= 0)
            fcntl(l->rfd, F_SETFD, flags & ~FD_CLOEXEC);
        flags = fcntl(l->wfd, F_GETFD);
        if (flags >= 0)
            fcntl(l->wfd, F_SETFD, flags & ~FD_CLOEXEC);
        char name[16], wiring[48];
        snprintf(name, sizeof name, "PC_COM%d", com);
        snprintf(wiring, sizeof wiring, "%sfd:%d,%d", l->telnet ? "telnet:" : "", l->rfd, l->wfd);
        setenv(name, wiring, 1);
    }
}

/* What the lines hold for the caller goes out before the next program
 * speaks on them. */
static void flush_lines(void)
{
    int14_handover();
    for (int com = 1; com <= COMS; com++) {
        struct line *l = uart_line(com);
        if (l)
            line_flush(l, 1);
    }
}

/* On a PC the timer goes on interrupting while the program runs, into the
 * hooks this program left in (whose own work waits on a busy flag set
 * around the exec); here the ticks of the run fall due once it has ended,
 * and are delivered before this program goes on, as DOS returns from the
 * exec with interrupts on. */
static void ticks_of_the_run(void)
{
    int saved = cpu_if;
    cpu_if = 1;
    clock_catch_up_whole();
    cpu_if = saved;
}

static void on_child(int sig)
{
}

/* Until the program ends; a hang-up signal meanwhile is passed on to it. */
static int wait_program(pid_t pid)
{
    struct sigaction sa, old_chld;
    sigset_t block, old;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_child;
    sigaction(SIGCHLD, &sa, &old_chld);
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    sigaddset(&block, SIGHUP);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &old);
    int status = 0, passed = 0;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR))
            break;
        if (sim_hangup_due && !passed) {
            kill(pid, SIGHUP);
            passed = 1;
        }
        sigsuspend(&old);       /* a signal, the program's end among them */
    }
    sigprocmask(SIG_SETMASK, &old, 0);
    sigaction(SIGCHLD, &old_chld, 0);
    return status;
}

/* In the child: the program, or why it could not start on the report pipe. */
static void exec_or_report(const char *path, char **argv, int report)
{
    execv(path, argv);
    int e = errno;
    if (write(report, &e, sizeof e) < 0) {}
    _exit(127);
}

/* The DOS error of a start that failed; 0 once the program runs. */
static int start_failure(int report)
{
    int e = 0;
    if (read(report, &e, sizeof e) != (ssize_t)sizeof e)
        return 0;
    return e == ENOENT ? PC_ENOENT : e == ENOMEM ? 8 : PC_EACCES;
}

/* A sim program on this machine: a process that takes the machine over
 * the channel as it starts and gives it back as it ends (remote.cc),
 * calling here meanwhile for the hooks this program left in. */
static int run_on_machine(const char *path, char **argv)
{
    int level = remote_next_level(), sv[2], report[2];
    if (level < 0)
        return 8;               /* as DOS with no memory left for one more */
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0)
        return 8;
    if (pipe2(report, O_CLOEXEC) < 0) {
        close(sv[0]);
        close(sv[1]);
        return 8;
    }
    flush_lines();
    term_update(1);
    pid_t pid = fork();
    if (pid == 0) {
        char channel[32];
        int flags = fcntl(sv[1], F_GETFD);
        fcntl(sv[1], F_SETFD, flags & ~FD_CLOEXEC);
        snprintf(channel, sizeof channel, "%d,%d", sv[1], level);
        setenv("PC_MACHINE", channel, 1);
        hand_over();            /* what a program that is no sim program finds */
        exec_or_report(path, argv, report[1]);
    }
    close(sv[1]);
    close(report[1]);
    int code = 8;
    if (pid >= 0) {
        code = start_failure(report[0]);
        if (!code)
            remote_serve(sv[0], pid);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        last_exit_code = WIFEXITED(status) ? (uint8_t)WEXITSTATUS(status) : 0;
    }
    close(sv[0]);
    close(report[0]);
    return code;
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
    flush_lines();
    pid_t pid = fork();
    if (pid == 0) {
        sigaction(SIGINT, &old_int, 0);
        sigaction(SIGQUIT, &old_quit, 0);
        hand_over();
        exec_or_report(path, argv, report[1]);
    }
    close(report[1]);
    int code = 8;
    if (pid >= 0) {
        code = start_failure(report[0]);
        int status = wait_program(pid);
        last_exit_code = WIFEXITED(status) ? (uint8_t)WEXITSTATUS(status) : 0;
    }
    close(report[0]);
    ticks_of_the_run();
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
    int found = rc == 0 && stat(host, &st) == 0 && S_ISREG(st.st_mode), sim = 0;
    if (!(found && is_host_program(host)) && sim_program(name, host, (int)sizeof host))
        found = sim = 1;
    else if (!found)
        return dos_fail(r, (uint16_t)(rc ? rc : PC_ENOENT));
    read_tail(r, tail, (int)sizeof tail);
    argv[0] = host;
    int n = split_args(tail, argv + 1, MAX_ARGS);
    argv[n + 1] = 0;
    rc = sim ? run_on_machine(host, argv) : run(host, argv);
    if (rc)
        dos_fail(r, (uint16_t)rc);
}
