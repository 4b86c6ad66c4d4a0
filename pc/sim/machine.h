/* machine.h -- what the sim machine's device and service models share. */
#ifndef PC_SIM_MACHINE_H
#define PC_SIM_MACHINE_H

#include <signal.h>
#include <stdint.h>
#include "pc/pc.h"
#include "pc/sim/sim.h"

/* ---- memory: the first megabyte, and far tokens for host buffers ---- */

extern uint8_t sim_mem[0x100000];
#define BDA(off) (sim_mem + 0x400 + (off))      /* BIOS data area 0040:xxxx */
#define VIDEO_MEM (sim_mem + 0xB8000)           /* 80x25 cells: char, attr */
#define SCREEN_ROWS 25
#define SCREEN_COLS 80

/* Far tokens: this program's own, and the buffers another program's call
 * brought along (remote.cc). */
struct far_buf { uint16_t seg, len; uint8_t *p; };
void mem_token_level(int level);            /* this program's range of segments */
int mem_token_owner(uint16_t seg);          /* the level whose buffer seg is; -1: none */
int mem_far_buffers(struct far_buf *out, int max);  /* every buffer at a far address here */
int mem_foreign_push(uint16_t seg, uint8_t *p, uint16_t len);
void mem_foreign_pop(int n);
uint16_t mem_get16(uint32_t addr);
void mem_set16(uint32_t addr, uint16_t v);
void mem_reset(void);
/* 1 during the first reset of the process: its static memory is still the
 * zeroes it started with, which a reset need not clear again (a page
 * cleared is made resident, at a fault each). */
int machine_fresh(void);

/* ---- cpu: IF, the vector table, delivery ---- */

void cpu_reset(void);
extern int cpu_if;
pc_vector cpu_vector(uint8_t n);                /* straight from the table */
void cpu_set_vector(uint8_t n, pc_vector v);
/* irq: for an interrupt the 8259A raised, whose registers are no answer. */
void cpu_run_vector(pc_vector v, struct regs *r, int irq);
void cpu_check_irq(void);       /* deliver what the 8259A lets through, if IF */
/* A software interrupt through the table with these registers; the answer. */
struct regs sim_call(uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

/* ---- 8259A pair ---- */

void pic_reset(void);
int pic_intr(void);             /* INTR line to the CPU */
int pic_ack(void);              /* INTA: the vector, -1 when nothing is there */
void pic_ports_map(void);

/* ---- 8253 and the speaker port ---- */

void pit_reset(void);
void pit_ports_map(void);
void pit_missed(uint64_t until);        /* ticks that fell due by then, never taken: one waits */

/* ---- ports ---- */

void ports_reset(void);

/* ---- clock and device events ---- */

void clock_reset(void);
void sim_service(void);         /* the system touched the machine */
void clock_changed(void);       /* device events may have moved: look again */
uint64_t clock_host_us(void);   /* host monotonic time */
void clock_date(uint16_t *year, uint8_t *month, uint8_t *day, uint8_t *wday);
void clock_time(uint8_t *hour, uint8_t *min, uint8_t *sec, uint8_t *hund);
void clock_text(char *out, int cap);    /* machine time as PC_CLOCK takes it, to the microsecond */
int clock_is_manual(void);
void clock_wait_event(void);    /* idle: until the next event or host input */
void clock_catch_up(void);
/* As clock_catch_up, every tick since delivered however late: those of a
 * host program's run, which the hooks left in would have seen meanwhile. */
void clock_catch_up_whole(void);
/* A hang-up signal came (machine.cc): the lines drop at the machine's next touch. */
extern volatile sig_atomic_t sim_hangup_due;
void sim_take_hangup(void);      /* machine time up to the host clock, what fell due delivered */
void host_catch_hangups(void);   /* SIGHUP and SIGTERM drop the lines wired now */

/* ---- the machine's state handed to a program it runs, and back (handover.cc) ---- */

void handover_reset(void);
void machine_state(void *p, uint32_t len);      /* a part of the state, named at reset */
/* Around a load: before keeps what the block must not overwrite, after
 * makes the process's own registrations follow the state loaded. */
void machine_state_hooks(void (*before)(void), void (*after)(void));
uint32_t machine_state_size(void);
void machine_state_save(uint8_t *out);
int machine_state_load(const uint8_t *in, uint32_t len);
#define MACHINE_STATE(v) machine_state(&(v), (uint32_t)sizeof(v))

/* ---- one machine for a program and the programs it runs (remote.cc) ---- */

#define REMOTE_LEVELS 8         /* programs running one another on a machine */
/* 0 in the first program on the machine; n in the nth program run on it. */
extern int remote_level;
/* The channel towards the process that holds the machine now; -1 when it
 * is this one.  Every touch of the machine goes there while it is away. */
extern int machine_far;
void remote_attach(void);               /* PC_MACHINE: the channel to the program that ran this one */
void remote_int(uint8_t n, struct regs *r);
void remote_chain(pc_vector v, struct regs *r);
uint8_t remote_inb(uint16_t port);
void remote_outb(uint16_t port, uint8_t v);
void remote_flag(int on);               /* cli, sti */
uint8_t remote_peekb(uint16_t seg, uint16_t off);
void remote_idle(void);
void remote_delay(uint16_t ms);
void remote_run_handler(int index, struct regs *r);        /* cpu.cc: a handler of this program */
/* A handler of the program at `level` run there; irq: taken from the
 * 8259A, so its registers are no answer anybody reads. */
void remote_handler(int level, int index, struct regs *r, int irq);
/* A DOS file call made where the files are: the first program's process. */
int remote_files(struct regs *r);       /* 0: done here, it is this process */
/* Runs the program at the next level on channel fd, handing it the
 * machine if it asks, until it has gone; the machine is back here then. */
void remote_serve(int fd, int pid);
int remote_next_level(void);            /* the level the next program gets; -1 none */
int remote_pass_hangup(void);           /* signal-safe: 1 when the program holding the machine was told */

/* ---- BIOS ---- */

void bios_reset(void);
void video_reset(void);
void video_int10(struct regs *r);
void kbd_reset(void);
void kbd_int16(struct regs *r);
void kbd_int09(struct regs *r);  /* IRQ 1: Ctrl-Break */
void kbd_poll_host(void);       /* move host input into the BIOS buffer */
int kbd_wants_host(void);       /* room for more host input */
int kbd_source(void);           /* the host fd of the local keyboard; -1 none */
int kbd_stdin_is_line(void);    /* a serial line reads standard input (and writes standard output) */
int kbd_is_line(int fd);        /* fd is the device such a line reads */
void kbd_attach(int fd, int tty);
void kbd_detach(void);          /* no host keyboard; what it brought is dropped */
uint64_t kbd_deadline_us(void); /* host time a lone ESC is given up on; 0 none */
extern uint32_t bell_count;

/* ---- console driver ---- */

void ansi_reset(void);
void ansi_putc(uint8_t c);
void ansi_int2f(struct regs *r);

/* ---- DOS ---- */

void dos_reset(void);
void dos_int21(struct regs *r);
void dos_int1b(struct regs *r);  /* DOS's Ctrl-Break handler: flags it for the next check */
void files_reset(void);
void files_close_all(void);
void dos_files_call(struct regs *r);    /* 3Ch..42h, 4Eh */
void dos_exec_call(struct regs *r);     /* 4Bh */
extern uint8_t last_exit_code;
int far_string(uint16_t seg, uint16_t off, char *out, int cap);  /* length, -1 cut */
void dos_fail(struct regs *r, uint16_t code);
void dos_ok(struct regs *r);
void dos_console_out(uint8_t c);
/* Standard output: the console, or the host file it is redirected to
 * (PC_STDOUT), which the screen never shows.  Returns the bytes taken. */
uint16_t dos_stdout_out(const uint8_t *p, uint16_t n);
extern int stdout_fd;           /* the redirection's host descriptor; -1: none */
void dos_attach(void);
void dos_detach(void);          /* the redirection closed */
/* DOS path to host path.  0: exists; 2: the last part is missing (host holds
 * the path it would have); 3: a folder on the way is missing. */
int path_resolve(const char *dos, char *host, int cap);

/* ---- the host terminal ---- */

void term_reset(void);
void term_attach(void);
void term_line_takes_stdin(void);   /* a line wired since reads standard input */
void term_update(int force);    /* redraw what changed, rate-limited */
void term_suspend(void);        /* give the terminal back (exec) */
void term_resume(void);
void term_restore(void);        /* at exit */
void term_die_of(int sig);      /* in a signal handler: the terminal back, then the signal's end */
int term_active(void);
/* A message of the machine itself: never left on the PC screen (the row
 * below it, or over its last row for a while), repeated at exit. */
void term_note(const char *text);
extern int stdout_plain;
void term_plain_putc(uint8_t c);
void term_flush_plain(void);        /* standard output takes console bytes */

#endif
