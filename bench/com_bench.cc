/* com_bench.cc -- the serial layer's figures: the caller's throughput through
 * door_puts, bytes delivered against bytes written, the line rate both ways
 * while the caller pastes into a chat (with a caller who heeds RTS and one
 * who ignores it), the bytes lost on the way in, and the host CPU of idle
 * visits and of visits ended by a hang-up. */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include "door/door.h"
#include "door/comm/com.h"
#include "door/caller/caller.h"
#include "door/sysop/sysop.h"
#include "pc/sim/sim.h"
#include "pc/sim/uart.h"

static double cpu_seconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void set_divisor(uint16_t div)
{
    pc_outb(0x3FB, 0x83);
    pc_outb(0x3F8, (uint8_t)div);
    pc_outb(0x3F9, (uint8_t)(div >> 8));
    pc_outb(0x3FB, 0x03);
}

static const char *type_name(int type)
{
    return type == UART_16550A ? "16550A" : type == UART_16450 ? "16450" : "8250";
}

/* A remote call on COM1 at bps, the clock at rate, the port opened. */
static void call_at(long bps, int type, const char *rate)
{
    setenv("PC_CLOCK_RATE", rate, 1);
    sim_reset();
    uart_wire(1, "test");
    sim_uart_type(1, type);
    set_divisor((uint16_t)(115200 / bps));
    caller_info.com_port = 1;
    caller_info.local_mode = 0;
    caller_info.minutes_granted = 600;
    strcpy(caller_info.connect_speed, "19200");
    door_start_clock();
    local_display = 0;
    remote_off = call_ending = exit_reason = 0;
    com_tx_reset();
    com_open(1);
}

/* 64 KiB of door output to a caller at bps; the clock runs at rate. */
static void throughput(long bps, int type, const char *rate)
{
    static char line[81];
    const long total = 65536;
    call_at(bps, type, rate);
    for (int i = 0; i < 78; i++)
        line[i] = (char)('!' + i);
    line[78] = '\r';
    line[79] = '\n';

    const uint8_t *seen;
    double cpu0 = cpu_seconds();
    uint64_t t0 = sim_now_us();
    long sent = 0;
    while (sent < total) {
        int n = total - sent < 80 ? (int)(total - sent) : 80;
        line[n] = 0;
        door_puts(line);
        line[n] = n == 80 ? 0 : line[n];
        sent += n;
    }
    com_tx_drain();
    while (sim_line_seen(1, &seen) < total)
        pc_idle();
    uint64_t t1 = sim_now_us();
    double cpu = cpu_seconds() - cpu0;
    double secs = (t1 - t0) / 1e6;
    double rate_bytes = total / secs;
    double line_rate = bps / 10.0;
    printf("%6ld bit/s %-7s clock x%-3s: %8.0f bytes/s of machine time = %.3f of the line rate; "
           "host CPU %.3f s per MiB\n",
           bps, type_name(type), rate, rate_bytes, rate_bytes / line_rate,
           cpu * (1048576.0 / total));
    com_close();
}

/* The caller's side while the module works: a pause with Ctrl-S, a paste,
 * the sysop's Escape once the paste's echo is all back. */
static uint64_t hold_at, release_at, paste_at, done_at, look_at, quiet_since;
static const char *paste_text;
static int paste_len, echo_len, held, pasted, last_seen, seen_at_paste;

#define QUIET_US 2000000u       /* no more echo for this long after a loss: the run is over */

/* Bytes of the caller's that never reached the module: overruns in the
 * UART, a full receive ring, line errors. */
static long bytes_lost(void)
{
    return (long)sim_uart_overruns(1) + rx_lost;
}

static uint64_t caller_next(void)
{
    return look_at;
}

static void caller_run(uint64_t now)
{
    const uint8_t *seen;
    look_at = now + 10000;                      /* looks at the line every 10 ms */
    if (hold_at && !held && now >= hold_at) {
        sim_line_send(1, "\x13", 1);
        held = 1;
    }
    if (held == 1 && now >= release_at) {
        sim_line_send(1, "\x11", 1);
        held = 2;
        quiet_since = now;                      /* the echo may go on from here */
    }
    if (paste_text && pasted < paste_len && now >= paste_at) {    /* as the line takes it */
        struct line *l = uart_line(1);
        int n = paste_len - pasted;
        if (n > LINE_BUF / 2 - l->in_len)
            n = LINE_BUF / 2 - l->in_len;
        if (n > 0) {
            if (!pasted)
                seen_at_paste = sim_line_seen(1, &seen);
            sim_line_send(1, paste_text + pasted, n);
            pasted += n;
        }
    }
    int seen_n = sim_line_seen(1, &seen);
    if (seen_n != last_seen) {
        last_seen = seen_n;
        quiet_since = now;
    }
    /* The echo is all back; or bytes were lost, so it never will be, and
     * the line, no longer held, has been quiet long enough to show that
     * all else is back. */
    if (paste_text && pasted == paste_len && !done_at &&
        (seen_n >= echo_len || (bytes_lost() && held != 1 && now - quiet_since >= QUIET_US) ||
         now - paste_at > 600000000u)) {
        done_at = seen_n >= echo_len ? now : quiet_since;
        sim_key_push(0x011B);
    }
}

static void caller_reset(void)
{
    hold_at = release_at = paste_at = done_at = 0;
    look_at = quiet_since = sim_now_us();
    paste_text = 0;
    paste_len = echo_len = held = pasted = last_seen = seen_at_paste = 0;
    sim_device_add(caller_next, caller_run);
}

/* What a chat and the house's screens write: 1,200 characters one by one
 * (the sysop's typing), then a 672-byte screen in one text, five times,
 * while the caller holds the output for a second in the middle. */
static void delivered(long bps, int type, const char *rate)
{
    static char screen[673];
    call_at(bps, type, rate);
    caller_reset();
    for (int i = 0; i < 672; i++)
        screen[i] = (char)(i % 80 == 79 ? '\n' : '!' + i % 90);
    long cps = bps / 10, written = 0;
    hold_at = sim_now_us() + (uint64_t)(2 * 1200 + 672) * 1000000u / cps;
    release_at = hold_at + 1000000;
    for (int round = 0; round < 5; round++) {
        for (int i = 0; i < 1200; i++)
            door_putc((uint8_t)('a' + i % 26));
        door_puts(screen);
        written += 1200 + 672;
    }
    com_tx_drain();
    pc_delay_ms(20);
    const uint8_t *seen;
    long got = sim_line_seen(1, &seen);
    printf("%6ld bit/s %-7s: output delivered / written %ld / %ld = %.4f\n", bps, type_name(type),
           got, written, (double)got / written);
    com_close();
}

/* The caller pastes lines of text into a chat as fast as the line and RTS
 * let them; the chat echoes every byte (and a line feed after a CR).  With
 * hold the caller has pressed Ctrl-S first and presses Ctrl-Q a second
 * after the paste: the module cannot echo, so it cannot read either. */
static void chat_paste(long bps, int type, const char *rate, int ignore_rts, int hold)
{
    static char text[65536];
    long cps = bps / 10;
    int n = (int)(cps * 4 < 4096 ? 4096 : cps * 4);
    if (n > (int)sizeof text - 1)
        n = sizeof text - 1;
    int lfs = 0;
    for (int i = 0; i < n; i++) {
        text[i] = i % 61 == 60 ? '\r' : (char)('a' + i % 26);
        lfs += text[i] == '\r';
    }
    call_at(bps, type, rate);
    sim_line_ignore_rts(1, ignore_rts);
    caller_reset();
    paste_text = text;
    paste_len = n;
    paste_at = sim_now_us() + 50000;
    if (hold) {
        hold_at = paste_at - 10000;
        release_at = paste_at + (uint64_t)n * 1000000u / cps + 1000000u;
    }
    echo_len = n + lfs;
    door_chat();
    double secs = (done_at - paste_at) / 1e6;
    long lost = bytes_lost();
    printf("%6ld bit/s %-7s %s%s: chat paste of %d bytes: in %.3f, out %.3f of the line rate; "
           "%ld bytes lost (%u overruns)%s\n", bps, type_name(type),
           ignore_rts ? "caller ignores RTS" : "caller heeds RTS ", hold ? ", holds Ctrl-S" : "", n,
           (n - lost) / secs / cps, (double)(last_seen - seen_at_paste) / secs / cps, lost,
           sim_uart_overruns(1), lost ? ": the run ended when the echo stopped" : "");
    while (com_rx_count())
        com_getc();
    com_close();
}

/* The sim ELDERON with a caller on a socket for `seconds` of real time:
 * idle at the first menu, or pasting `paste` bytes and hanging up at once
 * (the visit then ends by itself: the carrier watch and the off-hook). */
static double visit_cpu(int seconds, int paste, int *ended)
{
    char dir[] = "/tmp/visit-XXXXXX", cmd[512];
    *ended = 0;
    if (!mkdtemp(dir))
        return -1;
    snprintf(cmd, sizeof cmd, "cp %s/* %s/ && sed -i '1s/.*/COM1:\\r/;2s/.*/19200\\r/' %s/DOOR.SYS",
             LORD_FIXTURE, dir, dir);
    if (system(cmd) != 0)
        return -1;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        char wire[32];
        snprintf(wire, sizeof wire, "fd:%d", sv[1]);
        setenv("PC_COM1", wire, 1);
        setenv("PC_COM1_BPS", "19200", 1);
        unsetenv("PC_CLOCK_RATE");
        close(sv[0]);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);          /* the console output is not the figure */
        }
        if (chdir(dir) != 0)
            _exit(127);
        execl(ELDERON_BIN, ELDERON_BIN, "DOOR.SYS", "1", (char *)0);
        _exit(127);
    }
    close(sv[1]);
    char buf[4096];
    time_t end = time(0) + seconds;
    int sent = 0, status;
    struct rusage ru;
    while (time(0) < end) {
        struct timeval tv = { 0, 200000 };
        fd_set r;
        FD_ZERO(&r);
        FD_SET(sv[0], &r);
        if (sv[0] >= 0 && select(sv[0] + 1, &r, 0, 0, &tv) > 0 && read(sv[0], buf, sizeof buf) <= 0)
            break;
        if (paste && !sent && sv[0] >= 0) {     /* after the first screen */
            static char big[256 * 1024];
            memset(big, 'x', sizeof big);
            int off = 0, cap = paste < (int)sizeof big ? paste : (int)sizeof big;
            fcntl(sv[0], F_SETFL, O_NONBLOCK);
            while (off < cap) {
                ssize_t w = write(sv[0], big + off, cap - off);
                if (w <= 0)
                    break;
                off += (int)w;
            }
            close(sv[0]);
            sv[0] = -1;
            sent = 1;
        }
        if (sv[0] < 0) {
            if (wait4(pid, &status, WNOHANG, &ru) == pid) {
                *ended = 1;
                break;
            }
            usleep(100000);
        }
    }
    if (!*ended) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &ru);
    }
    if (sv[0] >= 0)
        close(sv[0]);
    snprintf(cmd, sizeof cmd, "rm -rf %s", dir);
    if (system(cmd) != 0)
        return -1;
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

int main(int argc, char **argv)
{
    int idle = argc > 1 ? atoi(argv[1]) : 60;
    setvbuf(stdout, 0, _IOLBF, 0);
    static const struct { long bps; const char *rate; } lines[] = {
        { 2400, "20" }, { 19200, "4" }, { 38400, "2" }, { 115200, "1" },
    };
    static const int types[] = { UART_8250, UART_16450, UART_16550A };
    throughput(115200, UART_16550A, "1");
    throughput(115200, UART_8250, "1");
    throughput(2400, UART_16550A, "60");
    for (auto &l : lines)
        for (int type : types)
            delivered(l.bps, type, l.rate);
    for (int ignore_rts = 0; ignore_rts < 2; ignore_rts++)
        for (int hold = 0; hold < 2; hold++)
            for (auto &l : lines)
                for (int type : types)
                    chat_paste(l.bps, type, l.rate, ignore_rts, hold);
    if (idle > 0) {
        int ended = 0, idle_ended = 0;
        double cpu = visit_cpu(idle, 0, &idle_ended);
        printf("idle visit at a menu for %d s of real time: host CPU %.3f s = %.2f%% of a core\n",
               idle, cpu, 100.0 * cpu / idle);
        time_t start = time(0);
        double hung = visit_cpu(idle > 30 ? idle : 30, 256 * 1024, &ended);    /* ends by itself */
        int took = (int)(time(0) - start);
        if (took < 1)
            took = 1;
        double idle_same = visit_cpu(took, 0, &idle_ended);
        printf("visit of a caller who pastes 256 KiB and hangs up: %s after %d s, host CPU %.3f s; "
               "an idle visit of %d s: %.3f s\n",
               ended ? "ended by itself" : "STILL RUNNING", took, hung, took, idle_same);
    }
    return 0;
}
