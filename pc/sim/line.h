/* line.h -- the serial lines of the sim machine: what a COM port is wired to. */
#ifndef PC_SIM_LINE_H
#define PC_SIM_LINE_H

#include <stdint.h>
#include <termios.h>
#include "pc/uart_regs.h"

enum line_kinds { LINE_NONE, LINE_TEST, LINE_FD, LINE_TTY };

#define LINE_BUF 8192

struct telnet_state {
    uint8_t state;              /* where the parser is in a command */
    uint8_t verb;               /* WILL, WONT, DO, DONT being read */
    uint8_t after_cr;           /* the last data byte was CR */
    uint8_t us[256], him[256];  /* options in force on each side */
};

struct line {
    int kind;
    int rfd, wfd;               /* host descriptors; the same one on a socket */
    int is_socket;
    int telnet;
    struct telnet_state tn;
    int up;                     /* connected: carrier and DSR follow it */
    int gone;                   /* taken away by the BBS: no modem input is up */
    int tio_saved;              /* a terminal as the line: its settings before the call */
    struct termios tio;
    uint8_t dcd, cts, dsr, ri;  /* modem inputs of a test line */
    uint8_t dtr, rts;           /* what the UART drives */
    int dsr_hangup;             /* a hang-up drops CTS and DSR, carrier stays (DOSBox's nullmodem) */
    uint8_t in[LINE_BUF];       /* from the caller, waiting for the UART */
    uint8_t in_err[LINE_BUF];   /* UART_LSR_BYTE_ERRS bits each byte arrives with */
    uint8_t last_err;           /* those of the byte line_get gave last */
    int in_head, in_len;
    uint8_t *ahead;             /* read off a connection while in[] was full, not yet in it */
    int ahead_at, ahead_len, ahead_cap;
    uint8_t out[LINE_BUF];      /* to the caller, not yet written to the host */
    int out_len;
    uint64_t out_since;         /* machine time of the oldest unwritten byte */
    uint64_t stuck_since;       /* machine time the caller's window shut; 0: open */
    uint64_t last_poll;         /* host time of the last look at the descriptor */
    /* a test line: everything the caller received, kept for the test */
    uint8_t *seen;
    int seen_len, seen_cap, seen_read;
};

/* "listen:[HOST:]PORT", "connect:HOST:PORT", "fd:N", "stdio", "tty:PATH",
 * "none", "test", each with an optional "telnet:" in front.  0 when wired;
 * listen waits here for its caller. */
int line_open(struct line *l, const char *wiring);
int line_reads_stdin(const char *wiring);   /* 1: the caller's bytes come on standard input */
void line_close(struct line *l);
void line_restore_tty(const struct line *l);    /* the terminal's settings back; signal-safe */
int line_host_fd(const struct line *l);     /* -1 when none */
void line_poll(struct line *l);             /* read what came, write what waits */
void line_read(struct line *l);             /* read what came; output waits for its flush */
void line_flush(struct line *l, int wait);  /* write what waits; wait: until all is out */
int line_get(struct line *l, uint8_t *c);   /* 1: a byte from the caller; its errors in last_err */
void line_put(struct line *l, uint8_t c, uint64_t now);
uint8_t line_modem(const struct line *l);   /* MSR bits 4-7: CTS, DSR, RI, DCD */
void line_gone(struct line *l);             /* the BBS took the line (a hang-up signal) */
void line_outputs(struct line *l, uint8_t dtr, uint8_t rts);
void line_feed(struct line *l, const uint8_t *p, int n);   /* bytes as if the caller sent them */
void line_feed_err(struct line *l, uint8_t c, uint8_t err); /* one byte with LSR error bits */

/* A received byte carries LSR's PE, FE and BI; a BREAK arrives as a NUL with these. */
#define LINE_BREAK (UART_LSR_BI | UART_LSR_FE)
/* The caller's window shut this long (machine time) is a lost carrier. */
#define LINE_WRITE_TIMEOUT_US 5000000u

/* telnet on a line */
void telnet_start(struct line *l);
int telnet_in(struct line *l, uint8_t c, uint8_t *out);    /* 1: c was data, in *out; 2: a BREAK */
int telnet_out(struct line *l, uint8_t c, uint8_t *buf);   /* bytes to write for c */

#endif
