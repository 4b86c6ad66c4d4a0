/* com_util.h -- a fresh machine with a caller's line on COM1, for the serial layer's tests. */
#ifndef TESTS_ELDERON_COM_UTIL_H
#define TESTS_ELDERON_COM_UTIL_H

#include <string.h>
#include <string>
#include "door/door.h"
#include "door/comm/com.h"
#include "pc/sim/sim.h"
#include "pc/sim/uart.h"
#include "door/caller/caller.h"
#include "door_util.h"

static const uint16_t COM1 = 0x3F8;

/* A remote call on COM1 with a test line whose modem has carrier. */
static inline void com_machine(int type = UART_16550A)
{
    sim_reset();
    sim_clock_manual(1);
    uart_wire(1, "test");
    sim_uart_type(1, type);
    sim_clock_set("2026-12-18T10:00:30");
    caller_info.com_port = 1;
    caller_info.local_mode = 0;
    caller_info.minutes_granted = 600;
    strcpy(caller_info.connect_speed, "19200");
    door_start_clock();
    com_tx_reset();
    remote_off = 0;
    call_ending = 0;
}

static inline std::string line_take(int com = 1)
{
    static char buf[1 << 16];
    int n = sim_line_recv(com, buf, sizeof buf);
    return std::string(buf, n);
}

/* The divisor latch set and the line back to 8N1: the speed a BBS, or the
 * next program, leaves in the UART. */
static inline void uart_set_divisor(uint16_t div)
{
    pc_outb(COM1 + 3, 0x83);
    pc_outb(COM1, (uint8_t)div);
    pc_outb(COM1 + 1, (uint8_t)(div >> 8));
    pc_outb(COM1 + 3, 0x03);
}

/* Lets the UART send what is queued. */
static inline void line_run(uint64_t us) { sim_step_us(us); }

/* The remote call opened on a wired COM1 of this UART kind, at the speed
 * the BBS left: the keyboard's waits short, colour off, and the call's
 * first bytes taken off the line. */
static inline int16_t com_remote_call(const char *port_arg, long bps, int type)
{
    sim_uart_type(1, type);
    uart_set_divisor((uint16_t)(115200 / bps));
    int16_t r = open_remote_call(port_arg);
    if (r)
        return r;
    door_kbd_timeouts(3, 5);
    ansi_flag = 0;
    line_run(20000);
    line_take();
    return 0;
}

static inline std::string pattern(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += (char)('A' + (i * 7 + i / 26) % 26);
    return s;
}

#endif
