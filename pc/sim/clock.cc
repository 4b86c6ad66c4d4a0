/* clock.cc -- machine time, device events, and the idle and delay waits. */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include "pc/sim/machine.h"

#define DEVICES 8
#define WATCHES 8
#define CLOCK_TOUCHES 16        /* touches of the machine between two looks at the host clock */
#define IDLE_MIN_US 2000        /* host us: device events closer than this are taken together */
#define CLI_STEP_US 20          /* the most one look at the host clock moves time with interrupts off */
#define LATE_US 60000           /* machine us: a tick this late when time catches up was missed */

static struct { sim_event_next next; sim_event_run run; } devices[DEVICES];
static int device_count;
static struct { int fd; int (*want)(void); } watches[WATCHES];
static int watch_count;

static int manual;
static uint64_t rate_num = 1, rate_den = 1;     /* machine seconds per host second */
static uint64_t now_us;                         /* machine time reached */
static uint64_t anchor_host, anchor_machine;    /* running clock: where it was */
static int64_t civil_start;                     /* civil seconds at machine time 0 */
static uint32_t civil_start_us;
static int advancing;
static int keep_late;           /* the ticks time catches up are all delivered */
static int touches;             /* since the host clock was last read */
/* On a running clock, the earliest device event as last computed, kept
 * until something may have moved it: a port, a software interrupt, a
 * device's own run, or a look at the host clock (which also lets the
 * lines look at their host descriptors). */
static uint64_t next_due;
static int next_known;

uint64_t clock_host_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

/* "60", "0.5", "1.25": a fraction, so no floating point is needed. */
static void parse_rate(const char *s)
{
    uint64_t num = 0, den = 1;
    int dot = 0, digits = 0;
    rate_num = rate_den = 1;
    if (!s || !*s)
        return;
    for (; *s; s++) {
        if (*s == '.' && !dot) {
            dot = 1;
        } else if (*s >= '0' && *s <= '9' && digits < 12) {
            num = num * 10 + (uint64_t)(*s - '0');
            if (dot)
                den *= 10;
            digits++;
        } else {
            return;
        }
    }
    if (num) {
        rate_num = num;
        rate_den = den;
    }
}

static int64_t civil_seconds(struct tm *tm)
{
    return (int64_t)timegm(tm);
}

/* YYYY-MM-DDTHH:MM:SS, with an optional fraction of a second after a dot. */
int sim_clock_set(const char *iso)
{
    struct tm tm;
    int y, mo, d, h, mi, s, used = 0;
    uint32_t us = 0, scale = 100000;
    if (!iso || sscanf(iso, "%d-%d-%dT%d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6)
        return -1;
    const char *p = iso + used;
    if (*p == '.') {
        for (p++; *p >= '0' && *p <= '9'; p++, scale /= 10)
            us += (uint32_t)(*p - '0') * scale;
    }
    if (*p)
        return -1;
    if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 ||
        h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return -1;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    civil_start = civil_seconds(&tm) - (int64_t)(now_us / 1000000u);
    civil_start_us = us;
    return 0;
}

static void clock_from_host(void)
{
    struct timeval tv;
    struct tm tm;
    gettimeofday(&tv, 0);
    time_t t = tv.tv_sec;
    localtime_r(&t, &tm);
    civil_start = civil_seconds(&tm);
    civil_start_us = (uint32_t)tv.tv_usec;
}

void clock_reset(void)
{
    device_count = watch_count = 0;
    manual = 0;
    now_us = 0;
    advancing = 0;
    touches = 0;
    next_known = 0;
    parse_rate(getenv("PC_CLOCK_RATE"));
    anchor_host = clock_host_us();
    anchor_machine = 0;
    if (sim_clock_set(getenv("PC_CLOCK")) != 0)
        clock_from_host();
    MACHINE_STATE(manual);
    MACHINE_STATE(rate_num);
    MACHINE_STATE(rate_den);
    MACHINE_STATE(now_us);
    MACHINE_STATE(anchor_host);
    MACHINE_STATE(anchor_machine);
    MACHINE_STATE(civil_start);
    MACHINE_STATE(civil_start_us);
    machine_state_hooks(0, clock_changed);
}

int clock_is_manual(void)
{
    return manual;
}

uint64_t sim_now_us(void)
{
    return now_us;
}

void clock_changed(void)
{
    next_known = 0;
}

int sim_device_add(sim_event_next next, sim_event_run run)
{
    next_known = 0;
    if (device_count == DEVICES)
        return -1;
    devices[device_count].next = next;
    devices[device_count].run = run;
    device_count++;
    return 0;
}

int sim_fd_watch(int fd, int (*want)(void))
{
    sim_fd_unwatch(fd);
    if (watch_count == WATCHES)
        return -1;
    watches[watch_count].fd = fd;
    watches[watch_count].want = want;
    watch_count++;
    return 0;
}

void sim_fd_unwatch(int fd)
{
    for (int i = 0; i < watch_count; i++)
        if (watches[i].fd == fd) {
            watches[i] = watches[--watch_count];
            return;
        }
}

/* The first event after machine time `after` (UINT64_MAX: none). */
static uint64_t next_event_after(uint64_t after)
{
    uint64_t t = UINT64_MAX;
    for (int i = 0; i < device_count; i++) {
        uint64_t n = devices[i].next();
        if (n < t && (n > after || after == UINT64_MAX))
            t = n;
    }
    return t;
}

static uint64_t next_event(void)
{
    return next_event_after(UINT64_MAX);
}

/* Machine time up to target, one event at a time, each delivered as it
 * falls due.  Handlers that touch the machine meanwhile only see their
 * interrupts delivered, not time moved. */
static void advance_to(uint64_t target)
{
    if (advancing)
        return;
    if (next_known && next_due > target) {
        if (target > now_us)
            now_us = target;
        return;
    }
    advancing = 1;
    next_known = 0;
    int stalled = 0;            /* events that keep falling due at one instant */
    for (;;) {
        uint64_t t = next_event();
        if (t > target) {
            next_due = t;
            next_known = !manual;
            break;
        }
        if (t > now_us) {
            now_us = t;
            stalled = 0;
        } else if (++stalled > 1000) {
            t = next_event_after(now_us);
            if (t > target)
                break;
            now_us = t;
            stalled = 0;
        }
        for (int i = 0; i < device_count; i++)
            if (devices[i].next() <= now_us)
                devices[i].run(now_us);
        cpu_check_irq();
    }
    if (target > now_us)
        now_us = target;
    advancing = 0;
}

/* Machine time at host time host_us on a running clock. */
static uint64_t running_at(uint64_t host_us)
{
    uint64_t t = anchor_machine + (host_us - anchor_host) * rate_num / rate_den;
    return t > now_us ? t : now_us;
}

/* How late a tick may be taken when time catches up: a timer period,
 * or twice what an idle sleeps through at this rate, whichever is more.
 * A PC's timer request waits in the 8259A until the CPU takes it, and
 * those that fall due meanwhile are lost: a machine that fell further
 * behind (a host busy elsewhere, interrupts off for long) takes one of
 * the ticks it missed, not all of them at once after the fact. */
static uint64_t late_us(void)
{
    uint64_t grouped = (uint64_t)IDLE_MIN_US * 2 * rate_num / rate_den;
    return grouped > LATE_US ? grouped : LATE_US;
}

/* The host clock is looked at only every CLOCK_TOUCHES touches: a touch
 * costs less than the look, and that many take a few microseconds.  With
 * interrupts off or a hardware handler running (a line in service holds
 * the lines below it), time moves only a little per look, as the few
 * instructions there take a real CPU microseconds: a host that was busy
 * elsewhere meanwhile would otherwise bring many characters at once to a
 * UART nobody may serve, and overrun it.  Time catches up once the handler
 * is done, each event delivered at its own time. */
void sim_service(void)
{
    if (sim_hangup_due)
        sim_take_hangup();
    if (!manual) {
        if (++touches >= CLOCK_TOUCHES) {
            uint64_t t = running_at(clock_host_us());
            touches = 0;
            next_known = 0;
            if ((!cpu_if || sim_pic_isr(0)) && t > now_us + CLI_STEP_US)
                t = now_us + CLI_STEP_US;
            else if (!keep_late && !advancing && t > now_us + late_us())
                pit_missed(t - late_us());
            advance_to(t);
        } else {
            advance_to(now_us);         /* what the last touch made due */
        }
    }
    cpu_check_irq();
}

/* As sim_service, with machine time brought up to the host clock now
 * (with interrupts on): after a wait, and where a wait is measured from. */
void clock_catch_up(void)
{
    touches = CLOCK_TOUCHES;
    sim_service();
}

void clock_catch_up_whole(void)
{
    keep_late = 1;
    clock_catch_up();
    keep_late = 0;
}

void sim_clock_manual(int on)
{
    next_known = 0;
    if (on && !manual) {
        if (now_us)             /* else power-on: however long the host took to get here */
            clock_catch_up();
        manual = 1;
    } else if (!on && manual) {
        manual = 0;
        anchor_host = clock_host_us();
        anchor_machine = now_us;
    }
}

void sim_step_us(uint64_t us)
{
    if (!manual)
        anchor_machine += us;
    advance_to(now_us + us);
    cpu_check_irq();
}

/* Sleeps host time until machine time `until`, the next device event,
 * host input, a lone ESC's deadline or a due redraw, whichever is first.
 * Device events sooner than IDLE_MIN_US are slept through and delivered
 * together on waking, each at its own machine time: a line at 115200
 * bit/s would otherwise wake the host for every character. */
static void host_wait(uint64_t until)
{
    uint64_t host_now = clock_host_us();
    uint64_t machine_now = running_at(host_now);
    uint64_t next = next_event();
    uint64_t wait_us = 250000;
    if (next != UINT64_MAX) {
        uint64_t dt = next > machine_now ? (next - machine_now) * rate_den / rate_num : 0;
        if (dt < IDLE_MIN_US)
            dt = IDLE_MIN_US;
        if (dt < wait_us)
            wait_us = dt;
    }
    if (until != UINT64_MAX) {
        uint64_t dt = until > machine_now ? (until - machine_now) * rate_den / rate_num : 0;
        if (dt < wait_us)
            wait_us = dt;
    }
    uint64_t esc = kbd_deadline_us();
    if (esc) {
        uint64_t dt = esc > host_now ? esc - host_now : 0;
        if (dt < wait_us)
            wait_us = dt;
    }
    if (term_active() && wait_us > 40000)
        wait_us = 40000;
    struct pollfd p[WATCHES];
    int n = 0;
    for (int i = 0; i < watch_count; i++)
        if (!watches[i].want || watches[i].want()) {
            p[n].fd = watches[i].fd;
            p[n].events = POLLIN;
            p[n].revents = 0;
            n++;
        }
    if (wait_us == 0 && n == 0)
        return;
    struct timespec ts;
    ts.tv_sec = (time_t)(wait_us / 1000000u);
    ts.tv_nsec = (long)(wait_us % 1000000u) * 1000;
    if (ppoll(p, (nfds_t)n, &ts, 0) < 0 && errno != EINTR)
        return;
}

void clock_wait_event(void)
{
    if (manual) {
        if (!advancing) {
            advance_to(now_us);     /* what is due now, then on to what is next */
            uint64_t t = next_event_after(now_us);
            if (t != UINT64_MAX)
                advance_to(t);
        }
        cpu_check_irq();
        return;
    }
    host_wait(UINT64_MAX);
    clock_catch_up();
}

/* As on the real machine, an idle inside a hardware interrupt's handler
 * (a line in service at the 8259A) returns at once: no host sleep there. */
void pc_idle(void)
{
    if (machine_far >= 0)
        return remote_idle();
    if (sim_pic_isr(0))
        return;
    clock_catch_up();
    kbd_poll_host();
    term_update(0);
    clock_wait_event();
    kbd_poll_host();
}

void pc_delay_ms(uint16_t ms)
{
    if (machine_far >= 0)
        return remote_delay(ms);
    clock_catch_up();
    uint64_t target = now_us + (uint64_t)ms * 1000u;
    if (advancing) {            /* a delay inside a handler that time delivered */
        if (manual) {
            now_us = target;
        } else {
            struct timespec ts;
            uint64_t us = (uint64_t)ms * 1000u * rate_den / rate_num;
            ts.tv_sec = (time_t)(us / 1000000u);
            ts.tv_nsec = (long)(us % 1000000u) * 1000;
            nanosleep(&ts, 0);
        }
        return;
    }
    if (manual) {
        advance_to(target);
        cpu_check_irq();
        return;
    }
    while (now_us < target) {
        term_update(0);
        host_wait(target);
        clock_catch_up();
        kbd_poll_host();
    }
}

/* ---- civil time from machine time ---- */

static void civil_now(struct tm *tm, uint32_t *us)
{
    uint64_t t = now_us + civil_start_us;
    time_t s = (time_t)(civil_start + (int64_t)(t / 1000000u));
    gmtime_r(&s, tm);
    *us = (uint32_t)(t % 1000000u);
}

void clock_text(char *out, int cap)
{
    struct tm tm;
    uint32_t us;
    civil_now(&tm, &us);
    snprintf(out, (size_t)cap, "%04d-%02d-%02dT%02d:%02d:%02d.%06u", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (unsigned)us);
}

void clock_date(uint16_t *year, uint8_t *month, uint8_t *day, uint8_t *wday)
{
    struct tm tm;
    uint32_t us;
    civil_now(&tm, &us);
    *year = (uint16_t)(tm.tm_year + 1900);
    *month = (uint8_t)(tm.tm_mon + 1);
    *day = (uint8_t)tm.tm_mday;
    *wday = (uint8_t)tm.tm_wday;
}

void clock_time(uint8_t *hour, uint8_t *min, uint8_t *sec, uint8_t *hund)
{
    struct tm tm;
    uint32_t us;
    civil_now(&tm, &us);
    *hour = (uint8_t)tm.tm_hour;
    *min = (uint8_t)tm.tm_min;
    *sec = (uint8_t)tm.tm_sec;
    *hund = (uint8_t)(us / 10000u);
}
