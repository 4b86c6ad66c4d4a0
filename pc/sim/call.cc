/* call.cc -- a node started before its caller: the machine waits for the call, then starts. */
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include "pc/sim/share.h"
#include "pc/sim/sim.h"

/* The board's message: one byte, with the caller's line and, when it sent
 * one, the node's console as SCM_RIGHTS (more would be cut off, and the
 * kernel closes those). */
static int receive_call(int fd, int *line, int *console)
{
    char byte;
    union {
        struct cmsghdr align;
        char buf[CMSG_SPACE(2 * sizeof(int))];
    } u;
    struct iovec iov = {&byte, 1};
    struct msghdr msg;
    memset(&msg, 0, sizeof msg);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = u.buf;
    msg.msg_controllen = sizeof u.buf;
    ssize_t n;
    do
        n = recvmsg(fd, &msg, 0);
    while (n < 0 && errno == EINTR);
    *line = *console = -1;
    struct cmsghdr *c = n > 0 ? CMSG_FIRSTHDR(&msg) : 0;
    if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
        return -1;
    int fds[2] = {-1, -1};
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    memcpy(fds, CMSG_DATA(c), (count > 2 ? 2 : count) * sizeof(int));
    *line = fds[0];
    *console = fds[1];
    return *line < 0 ? -1 : 0;
}

/* A signal while the node waits ends it as it would any program, less
 * the folders it made ahead. */
static void on_signal(int sig)
{
    share_end();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void catch_signals(void (*handler)(int))
{
    static const int sigs[] = {SIGHUP, SIGINT, SIGTERM};
    for (int sig : sigs)
        signal(sig, handler);
}

/* PC_CALL=N: descriptor N is the board's end of a socket on which the
 * caller comes.  Until then the node has no machine and takes no CPU (a
 * signal ends it as it would any program).  The caller's line then takes
 * the number N (PC_COM1=telnet:fd:N or the handle of DOOR32.SYS names it),
 * the console, when one came, becomes standard output and error, and the
 * machine starts as a node started at the call does.  A board that closes
 * the socket without a call ends the node. */
void sim_wait_call(void)
{
    const char *v = getenv("PC_CALL");
    if (!v || !*v)
        return;
    char *end;
    long fd = strtol(v, &end, 10);
    if (end == v || *end || fd < 3 || fd > 1 << 20 || fcntl((int)fd, F_GETFD) < 0) {
        fprintf(stderr, "PC_CALL=%s: no such socket to wait on\n", v);
        exit(3);
    }
    unsetenv("PC_CALL");        /* the programs it runs are handed the machine */
    tzset();                    /* the host's time zone read before the call, not during it */
    catch_signals(on_signal);
    share_ready();              /* and the first opens' lock folders made */
    int line, console;
    if (receive_call((int)fd, &line, &console) != 0)
        exit(0);
    catch_signals(SIG_DFL);     /* the machine hears them from here on */
    if (dup2(line, (int)fd) < 0)
        exit(3);
    close(line);
    if (console >= 0) {
        dup2(console, 1);
        dup2(console, 2);
        close(console);
    }
}
