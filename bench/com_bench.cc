/* com_bench.cc -- the caller's throughput through door_puts, and the host CPU of an idle visit. */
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

/* 64 KiB of door output to a caller at bps; the clock runs at rate. */
static void throughput(long bps, int type, const char *rate)
{
    static char line[81];
    const long total = 65536;
    setenv("PC_CLOCK_RATE", rate, 1);
    sim_reset();
    uart_wire(1, "test");
    sim_uart_type(1, type);
    set_divisor((uint16_t)(115200 / bps));
    caller_info.com_port = 1;
    caller_info.minutes_granted = 600;
    strcpy(caller_info.connect_speed, "19200");
    door_start_clock();
    local_display = 0;
    com_open(1);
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
           bps, type == UART_16550A ? "16550A" : "8250", rate, rate_bytes, rate_bytes / line_rate,
           cpu * (1048576.0 / total));
    com_close();
}

/* The sim ELDERON with a caller on a socket, left at its first menu. */
static void idle_visit(int seconds)
{
    char dir[] = "/tmp/idle-XXXXXX", cmd[512];
    if (!mkdtemp(dir))
        return;
    snprintf(cmd, sizeof cmd, "cp %s/* %s/ && sed -i '1s/.*/COM1:\\r/;2s/.*/19200\\r/' %s/DOOR.SYS",
             LORD_FIXTURE, dir, dir);
    if (system(cmd) != 0)
        return;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        char wire[32];
        snprintf(wire, sizeof wire, "fd:%d", sv[1]);
        setenv("PC_COM1", wire, 1);
        unsetenv("PC_CLOCK_RATE");
        close(sv[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);          /* the console output is not the figure */
        if (chdir(dir) != 0)
            _exit(127);
        execl(ELDERON_BIN, ELDERON_BIN, "DOOR.SYS", "1", (char *)0);
        _exit(127);
    }
    close(sv[1]);
    char buf[4096];
    time_t end = time(0) + seconds;
    while (time(0) < end) {         /* the caller reads what comes and types nothing */
        struct timeval tv = { 1, 0 };
        fd_set r;
        FD_ZERO(&r);
        FD_SET(sv[0], &r);
        if (select(sv[0] + 1, &r, 0, 0, &tv) > 0 && read(sv[0], buf, sizeof buf) <= 0)
            break;
    }
    kill(pid, SIGKILL);
    int status;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    close(sv[0]);
    double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
                 ru.ru_stime.tv_usec / 1e6;
    printf("idle visit at a menu for %d s of real time: host CPU %.3f s = %.2f%% of a core\n",
           seconds, cpu, 100.0 * cpu / seconds);
    snprintf(cmd, sizeof cmd, "rm -rf %s", dir);
    if (system(cmd) != 0)
        return;
}

int main(int argc, char **argv)
{
    int idle = argc > 1 ? atoi(argv[1]) : 60;
    throughput(115200, UART_16550A, "1");
    throughput(115200, UART_8250, "1");
    throughput(2400, UART_16550A, "60");
    if (idle > 0)
        idle_visit(idle);
    return 0;
}
