/* line.cc -- line backends: TCP, inherited descriptors, stdio, a serial tty, and test lines. */
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include "pc/sim/line.h"
#include "pc/sim/sim.h"

static void nonblocking(int fd)
{
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

static int is_socket(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

/* HOST:PORT or PORT; host may be empty. */
static int split_host(const char *s, char *host, int cap, char *port, int pcap)
{
    const char *colon = strrchr(s, ':');
    host[0] = 0;
    if (colon) {
        int n = (int)(colon - s);
        if (n >= cap) {
            fprintf(stderr, "a host name is at most %d characters\n", cap - 1);
            return -1;
        }
        memcpy(host, s, (size_t)n);
        host[n] = 0;
        s = colon + 1;
    }
    if (!*s || (int)strlen(s) >= pcap || strspn(s, "0123456789") != strlen(s) ||
        atol(s) < 1 || atol(s) > 65535) {
        fprintf(stderr, "no port \"%s\": a port is a number from 1 to 65535\n", s);
        return -1;              /* a port number, never wrapped round */
    }
    strcpy(port, s);
    return 0;
}

static int tcp_listen(const char *where)
{
    char host[256], port[16];
    struct addrinfo hints, *res, *ai;
    int fd = -1, one = 1, err = 0;
    if (split_host(where, host, sizeof host, port, sizeof port) != 0)
        return -1;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    const char *at = host[0] ? host : "127.0.0.1";   /* no host: loopback only */
    int gai = getaddrinfo(at, port, &hints, &res);
    if (gai != 0) {
        fprintf(stderr, "cannot listen on %s: %s\n", at, gai_strerror(gai));
        return -1;
    }
    for (ai = res; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 1) == 0)
            break;
        err = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) {
        fprintf(stderr, "cannot listen on port %s: %s\n", port, strerror(err));
        return -1;
    }
    fprintf(stderr, "waiting for a caller on port %s\n", port);
    int c;
    do
        c = accept(fd, NULL, NULL);
    while (c < 0 && errno == EINTR);
    close(fd);
    return c;
}

static int tcp_connect(const char *where)
{
    char host[256], port[16];
    struct addrinfo hints, *res, *ai;
    int fd = -1, err = 0;
    if (split_host(where, host, sizeof host, port, sizeof port) != 0)
        return -1;
    if (!host[0]) {
        fprintf(stderr, "connect: wants a host and a port, as connect:HOST:PORT\n");
        return -1;
    }
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    int gai = getaddrinfo(host, port, &hints, &res);
    if (gai != 0) {
        fprintf(stderr, "cannot connect to %s: %s\n", host, gai_strerror(gai));
        return -1;
    }
    for (ai = res; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
            break;
        err = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0)
        fprintf(stderr, "cannot connect to %s port %s: %s\n", host, port, strerror(err));
    return fd;
}

static int tty_open(const char *path)
{
    struct termios t;
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fprintf(stderr, "cannot open %s: %s\n", path, strerror(errno));
        return -1;
    }
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;    /* carrier is read from the modem lines, not obeyed */
        t.c_cflag &= ~(tcflag_t)HUPCL;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

/* A terminal handed over as the line (a BBS that runs the door on a pty)
 * carries the caller's bytes as they are for the call: no echo, CR kept,
 * no signals from control keys, output untouched.  Its settings come back
 * when the line closes. */
static void raw_terminal(struct line *l)
{
    struct termios t;
    if (!isatty(l->rfd) || tcgetattr(l->rfd, &l->tio) != 0)
        return;
    l->tio_saved = 1;
    t = l->tio;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(l->rfd, TCSANOW, &t);
}

void line_restore_tty(const struct line *l)
{
    if (l->tio_saved)
        tcsetattr(l->rfd, TCSANOW, &l->tio);
}

/* "N" or "R,W" */
static int parse_fds(const char *s, int *r, int *w)
{
    char *end;
    long a = strtol(s, &end, 10);
    if (end == s || a < 0)
        return -1;
    long b = a;
    if (*end == ',') {
        const char *t = end + 1;
        b = strtol(t, &end, 10);
        if (end == t || b < 0)
            return -1;
    }
    if (*end)
        return -1;
    *r = (int)a;
    *w = (int)b;
    return 0;
}

int line_reads_stdin(const char *wiring)
{
    int r, w;
    if (!wiring)
        return 0;
    if (strncmp(wiring, "telnet:", 7) == 0)
        wiring += 7;
    if (strcmp(wiring, "stdio") == 0)
        return 1;
    return strncmp(wiring, "fd:", 3) == 0 && parse_fds(wiring + 3, &r, &w) == 0 && r == 0;
}

int line_open(struct line *l, const char *wiring)
{
    int fd = -1;
    uint8_t *seen = l->seen, *ahead = l->ahead;
    int seen_cap = l->seen_cap, ahead_cap = l->ahead_cap;
    memset(l, 0, sizeof *l);
    l->seen = seen;
    l->seen_cap = seen_cap;
    l->ahead = ahead;
    l->ahead_cap = ahead_cap;
    l->rfd = l->wfd = -1;
    l->kind = LINE_NONE;
    if (!wiring || !*wiring || strcmp(wiring, "none") == 0)
        return 0;
    if (strncmp(wiring, "telnet:", 7) == 0) {
        l->telnet = 1;
        wiring += 7;
    }
    if (strcmp(wiring, "test") == 0) {
        l->kind = LINE_TEST;
        l->up = l->dcd = l->cts = l->dsr = 1;
        if (l->telnet)
            telnet_start(l);
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    if (strncmp(wiring, "listen:", 7) == 0) {
        fd = tcp_listen(wiring + 7);
        l->rfd = l->wfd = fd;
    } else if (strncmp(wiring, "connect:", 8) == 0) {
        fd = tcp_connect(wiring + 8);
        l->rfd = l->wfd = fd;
    } else if (strncmp(wiring, "fd:", 3) == 0) {
        if (parse_fds(wiring + 3, &l->rfd, &l->wfd) != 0) {
            fprintf(stderr, "fd: wants a descriptor, as fd:N or fd:R,W\n");
            return -1;
        }
        if (fcntl(l->rfd, F_GETFD) < 0 || fcntl(l->wfd, F_GETFD) < 0) {
            fprintf(stderr, "fd:%s: no such open descriptor\n", wiring + 3);
            return -1;
        }
        fd = l->rfd;
    } else if (strcmp(wiring, "stdio") == 0) {
        l->rfd = 0;
        l->wfd = 1;
        fd = 0;
    } else if (strncmp(wiring, "tty:", 4) == 0) {
        fd = tty_open(wiring + 4);
        l->rfd = l->wfd = fd;
        l->kind = LINE_TTY;
    } else {
        fprintf(stderr, "no kind of line \"%s\": listen:, connect:, fd:, stdio, tty:, none or test\n",
                wiring);
        return -1;
    }
    if (fd < 0) {
        l->rfd = l->wfd = -1;
        return -1;
    }
    if (l->kind != LINE_TTY)
        l->kind = LINE_FD;
    if (l->kind == LINE_FD)
        raw_terminal(l);
    l->is_socket = is_socket(l->rfd) && l->rfd == l->wfd;
    nonblocking(l->rfd);
    nonblocking(l->wfd);
    l->up = 1;
    l->cts = l->dsr = l->dcd = 1;
    if (l->telnet)
        telnet_start(l);
    line_poll(l);
    return 0;
}

void line_close(struct line *l)
{
    if (l->kind == LINE_FD || l->kind == LINE_TTY) {
        line_flush(l, 1);
        line_restore_tty(l);
        l->tio_saved = 0;
        if (l->rfd > 2)
            close(l->rfd);
        if (l->wfd > 2 && l->wfd != l->rfd)
            close(l->wfd);
    }
    l->rfd = l->wfd = -1;
    l->kind = LINE_NONE;
    l->up = 0;
}

int line_host_fd(const struct line *l)
{
    return (l->kind == LINE_FD || l->kind == LINE_TTY) && l->up ? l->rfd : -1;
}

/* The line's end is the carrier's end: what either side still had queued
 * is gone with it, as in a modem whose line drops. */
static void hang_up(struct line *l)
{
    l->up = 0;
    l->out_len = 0;
    l->in_len = 0;
    l->ahead_at = l->ahead_len = 0;
}

/* A connection is read as fast as the caller sends, as a modem takes in
 * what its caller types while the line carries it on at its speed: the
 * caller's hang-up behind a long paste is then seen at once, and the
 * bytes not yet carried go with it, never a byte at a time at line speed.
 * Up to AHEAD_MAX is held; past that the caller's window shuts. */
#define AHEAD_MAX (16 << 20)

static int hold_ahead(struct line *l, const uint8_t *p, int n)
{
    if (l->ahead_at && l->ahead_at == l->ahead_len)
        l->ahead_at = l->ahead_len = 0;
    if (l->ahead_len + n > l->ahead_cap) {
        int cap = l->ahead_cap ? l->ahead_cap : 65536;
        while (cap < l->ahead_len + n)
            cap *= 2;
        uint8_t *q = (uint8_t *)realloc(l->ahead, (size_t)cap);
        if (!q)
            return 0;
        l->ahead = q;
        l->ahead_cap = cap;
    }
    memcpy(l->ahead + l->ahead_len, p, (size_t)n);
    l->ahead_len += n;
    return 1;
}

/* Into in[] what it has room for; each raw byte makes at most one byte there. */
static void carry_ahead(struct line *l)
{
    int n = l->ahead_len - l->ahead_at, room = LINE_BUF - l->in_len;
    if (n > room)
        n = room;
    if (n > 0) {
        line_feed(l, l->ahead + l->ahead_at, n);
        l->ahead_at += n;
    }
}

/* The caller has hung up although unread bytes may still wait on the
 * descriptor: a socket's peer shut down, a pipe's writer closed. */
static int peer_gone(const struct line *l)
{
    struct pollfd p = { l->rfd, POLLRDHUP, 0 };
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

/* Writes raw bytes to the host, waiting for room when asked; 0 when all went. */
static int host_write(struct line *l, const uint8_t *p, int n, int wait)
{
    while (n > 0 && l->up) {
        ssize_t w = l->is_socket ? send(l->wfd, p, (size_t)n, MSG_NOSIGNAL)
                                 : write(l->wfd, p, (size_t)n);
        if (w > 0) {
            p += w;
            n -= (int)w;
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait)
                return n;
            struct pollfd pf = { l->wfd, POLLOUT, 0 };
            if (poll(&pf, 1, (int)(LINE_WRITE_TIMEOUT_US / 1000)) <= 0) {
                hang_up(l);     /* a caller that takes nothing for that long is gone */
                return n;
            }
            continue;
        }
        hang_up(l);
        return n;
    }
    return 0;
}

void line_flush(struct line *l, int wait)
{
    if (l->kind == LINE_TEST || l->out_len == 0)
        return;
    if (!l->up) {
        l->out_len = 0;
        return;
    }
    int left = host_write(l, l->out, l->out_len, wait);
    if (left && left < l->out_len)
        memmove(l->out, l->out + (l->out_len - left), (size_t)left);
    /* A caller whose receive window stays shut (one who never reads) is a
     * lost carrier once the line's write time-out has passed. */
    if (!left || left < l->out_len || l->kind != LINE_FD) {
        l->stuck_since = 0;
    } else if (!l->stuck_since) {
        l->stuck_since = sim_now_us() + 1;
    } else if (sim_now_us() + 1 - l->stuck_since >= LINE_WRITE_TIMEOUT_US) {
        hang_up(l);
        left = 0;
    }
    l->out_len = l->up ? left : 0;
}

static void seen_add(struct line *l, uint8_t c)
{
    if (l->seen_len == l->seen_cap) {
        int cap = l->seen_cap ? l->seen_cap * 2 : 4096;
        uint8_t *p = (uint8_t *)realloc(l->seen, (size_t)cap);
        if (!p)
            return;
        l->seen = p;
        l->seen_cap = cap;
    }
    l->seen[l->seen_len++] = c;
}

static void store_in(struct line *l, uint8_t c, uint8_t err)
{
    if (l->in_len == LINE_BUF)
        return;
    l->in[(l->in_head + l->in_len) % LINE_BUF] = c;
    l->in_err[(l->in_head + l->in_len) % LINE_BUF] = err;
    l->in_len++;
}

void line_feed(struct line *l, const uint8_t *p, int n)
{
    for (int i = 0; i < n; i++) {
        uint8_t c;
        int r = l->telnet ? telnet_in(l, p[i], &c) : 1;
        if (!l->telnet)
            c = p[i];
        if (r == 1)
            store_in(l, c, 0);
        else if (r == 2)
            store_in(l, 0, LINE_BREAK);
    }
}

void line_feed_err(struct line *l, uint8_t c, uint8_t err)
{
    store_in(l, c, err);
}

void line_read(struct line *l)
{
    if (l->kind == LINE_TTY && l->up) {
        int bits = 0;
        if (ioctl(l->rfd, TIOCMGET, &bits) == 0) {
            l->cts = (bits & TIOCM_CTS) != 0;
            l->dsr = (bits & TIOCM_DSR) != 0;
            l->dcd = (bits & TIOCM_CAR) != 0;
            l->ri = (bits & TIOCM_RNG) != 0;
        }
    }
    if ((l->kind != LINE_FD && l->kind != LINE_TTY) || !l->up)
        return;
    uint8_t buf[1024];
    carry_ahead(l);
    while (l->up) {
        int held = l->ahead_len - l->ahead_at;
        int full = l->kind == LINE_TTY ? LINE_BUF - l->in_len < (int)sizeof buf
                                       : held + (int)sizeof buf > AHEAD_MAX;
        if (full) {             /* no room to read on: look for the end */
            if (l->kind != LINE_TTY && peer_gone(l))
                hang_up(l);
            break;
        }
        ssize_t n = read(l->rfd, buf, sizeof buf);
        if (n > 0) {
            if (l->kind == LINE_TTY || (!held && LINE_BUF - l->in_len >= n))
                line_feed(l, buf, (int)n);
            else if (hold_ahead(l, buf, (int)n))
                carry_ahead(l);
            else
                line_feed(l, buf, (int)n);  /* no memory to hold it: what fits goes on */
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (l->kind != LINE_TTY)    /* end of file: the caller hung up */
            hang_up(l);
        break;
    }
}

void line_poll(struct line *l)
{
    line_read(l);
    line_flush(l, 0);
}

int line_get(struct line *l, uint8_t *c)
{
    if (l->in_len == 0)
        return 0;
    *c = l->in[l->in_head];
    l->last_err = l->in_err[l->in_head];
    l->in_head = (l->in_head + 1) % LINE_BUF;
    l->in_len--;
    return 1;
}

void line_put(struct line *l, uint8_t c, uint64_t now)
{
    uint8_t buf[2];
    int n = 1;
    buf[0] = c;
    if (l->telnet)
        n = telnet_out(l, c, buf);
    if (l->kind == LINE_TEST) {
        for (int i = 0; i < n; i++)
            seen_add(l, buf[i]);
        return;
    }
    if (l->kind == LINE_NONE || !l->up)
        return;
    if (l->out_len + n > LINE_BUF)
        line_flush(l, 1);
    if (l->out_len + n > LINE_BUF)
        return;
    if (l->out_len == 0)
        l->out_since = now;
    memcpy(l->out + l->out_len, buf, (size_t)n);
    l->out_len += n;
}

/* The BBS says the caller has hung up and takes the line: the carrier is
 * lost and nothing answers on it any more, not even the modem. */
void line_gone(struct line *l)
{
    if (l->kind == LINE_NONE)
        return;
    hang_up(l);
    l->gone = 1;
}

uint8_t line_modem(const struct line *l)
{
    if (l->kind == LINE_NONE || l->gone)
        return 0;
    if (l->kind == LINE_FD) {   /* a connection: carrier and DSR while it lasts */
        if (l->dsr_hangup)      /* DOSBox's nullmodem: CTS and DSR fall, carrier stays */
            return (uint8_t)(UART_MSR_DCD | (l->up ? UART_MSR_CTS | UART_MSR_DSR : 0));
        return (uint8_t)(UART_MSR_CTS | (l->up ? UART_MSR_DCD | UART_MSR_DSR : 0));
    }
    return (uint8_t)((l->cts ? UART_MSR_CTS : 0) | (l->dsr ? UART_MSR_DSR : 0) |
                     (l->ri ? UART_MSR_RI : 0) | (l->dcd ? UART_MSR_DCD : 0));
}

void line_outputs(struct line *l, uint8_t dtr, uint8_t rts)
{
    l->dtr = dtr;
    l->rts = rts;
    if (l->kind == LINE_TTY && l->rfd >= 0) {
        int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
        int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
        if (on)
            ioctl(l->rfd, TIOCMBIS, &on);
        if (off)
            ioctl(l->rfd, TIOCMBIC, &off);
    }
}

/* ---- telnet, as BBS servers speak it ---- */

#define IAC 255
#define DONT 254
#define DO 253
#define WONT 252
#define WILL 251
#define SB 250
#define BRK 243
#define SE 240
#define OPT_BINARY 0
#define OPT_ECHO 1
#define OPT_SGA 3

/* A reply joins what waits for the caller; one the line has no room for
 * is dropped: a caller who floods requests and never reads gets no say
 * over the machine's time. */
static void reply(struct line *l, uint8_t verb, uint8_t opt)
{
    uint8_t b[3] = { IAC, verb, opt };
    if (l->kind == LINE_TEST) {
        for (int i = 0; i < 3; i++)
            seen_add(l, b[i]);
        return;
    }
    if (!l->up || l->out_len + 3 > LINE_BUF)
        return;
    if (l->out_len == 0)
        l->out_since = sim_now_us();
    memcpy(l->out + l->out_len, b, 3);
    l->out_len += 3;
}

void telnet_start(struct line *l)
{
    memset(&l->tn, 0, sizeof l->tn);
    reply(l, WILL, OPT_ECHO);
    reply(l, WILL, OPT_SGA);
    reply(l, DO, OPT_BINARY);
    reply(l, WILL, OPT_BINARY);
    l->tn.us[OPT_ECHO] = l->tn.us[OPT_SGA] = l->tn.us[OPT_BINARY] = 1;
    l->tn.him[OPT_BINARY] = 1;
}

/* Answers only what changes an option's state, so two sides never loop. */
static void negotiate(struct line *l, uint8_t verb, uint8_t opt)
{
    struct telnet_state *t = &l->tn;
    int ours = opt == OPT_ECHO || opt == OPT_SGA || opt == OPT_BINARY;
    int theirs = opt == OPT_SGA || opt == OPT_BINARY;
    switch (verb) {
    case DO:
        if (ours && !t->us[opt]) {
            t->us[opt] = 1;
            reply(l, WILL, opt);
        } else if (!ours) {
            reply(l, WONT, opt);
        }
        break;
    case DONT:
        if (t->us[opt]) {
            t->us[opt] = 0;
            reply(l, WONT, opt);
        }
        break;
    case WILL:
        if (theirs && !t->him[opt]) {
            t->him[opt] = 1;
            reply(l, DO, opt);
        } else if (!theirs) {
            reply(l, DONT, opt);
        }
        break;
    case WONT:
        if (t->him[opt]) {
            t->him[opt] = 0;
            reply(l, DONT, opt);
        }
        break;
    }
}

int telnet_in(struct line *l, uint8_t c, uint8_t *out)
{
    struct telnet_state *t = &l->tn;
    switch (t->state) {
    case 0:
        if (c == IAC) {
            t->state = 1;
            return 0;
        }
        if (t->after_cr && (c == 0 || c == '\n')) {     /* CR NUL and CR LF are Enter */
            t->after_cr = 0;
            return 0;
        }
        t->after_cr = c == '\r';
        *out = c;
        return 1;
    case 1:
        t->state = 0;
        if (c == IAC) {
            t->after_cr = 0;
            *out = c;
            return 1;
        }
        if (c >= WILL && c <= DONT) {
            t->verb = c;
            t->state = 2;
        } else if (c == SB) {
            t->state = 3;
        } else if (c == BRK) {
            t->after_cr = 0;
            return 2;           /* the caller's Break key: a BREAK on the line */
        }
        return 0;
    case 2:
        t->state = 0;
        negotiate(l, t->verb, c);
        return 0;
    case 3:
        if (c == IAC)
            t->state = 4;
        return 0;
    default:
        t->state = c == SE ? 0 : 3;
        return 0;
    }
}

int telnet_out(struct line *l, uint8_t c, uint8_t *buf)
{
    buf[0] = c;
    if (c != IAC)
        return 1;
    buf[1] = IAC;
    return 2;
}
