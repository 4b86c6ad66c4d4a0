/* door.h -- the door layer as the module sees it: caller record, call
 * flags, output, keys, the start and the end of the call. */
#ifndef DOOR_DOOR_H
#define DOOR_DOOR_H

#include <stdint.h>

/* ---- the caller record ---- */

enum drop_kinds { none, pcboard_sys, door_sys, callinfo_bbs, dorinfo_def, generic_sys, door32_sys };

struct caller_record {
    int16_t drop_kind;              /* enum drop_kinds */
    int16_t pcboard_old_layout;
    char user_name[26];
    char city[25];
    char security_text[6];
    uint8_t security_level;
    int16_t record_number;
    char node_text[6];              /* five blanks until a reader sets it */
    int16_t com_port;               /* 1 = COM1, 0 = local */
    char connect_speed[7];
    char dte_speed[7];
    int16_t error_corrected;
    int16_t ansi_capable;
    int16_t local_mode;
    int16_t minutes_granted;
    int16_t time_credit;
    int16_t credit_at_entry;
    int16_t time_allowed;
    char logon_time[6];             /* HH:MM */
    char event_time[6];             /* HH:MM */
    int16_t event_active;
    int16_t event_slides;
    char start_date[9];             /* MM/DD/YY */
    char start_time[9];             /* HH:MM:SS */
    char now_text[9];               /* HH:MM:SS */
    uint8_t *drop_image;            /* PCBoard file bytes, for the write-back */
    uint16_t drop_size;
    int16_t drop_handle;
};

extern struct caller_record caller_info;

/* A field taken from a drop file, made safe to show: what is left of a
 * line end goes, every other byte below 32 becomes a blank. */
void door_clean_text(char *s);
extern int16_t chain_mode;          /* started from LORD's chain file */

/* ---- call flags (16-bit words holding 0 or 1, but exit_reason) ---- */

extern volatile int16_t local_display;
extern volatile int16_t remote_off;
extern volatile int16_t ansi_flag;
extern volatile int16_t colour_flag;
extern volatile int16_t call_ending;
extern volatile int16_t exit_reason;    /* 0 normal, 1 carrier, 2 keyboard, 3 sysop, 4 time */
extern volatile int16_t refresh_due;
extern volatile int16_t timer_busy;
extern int16_t speaker_quiet;
extern int16_t printer_flag, page_bell, caller_alarm;

/* ---- options the module sets before door_open ---- */

extern int16_t door_busy_out;           /* take the modem off the hook after a lost carrier */
extern int16_t door_end_colour;         /* colour of the closing text */
extern const char *door_module_name;    /* shown on the status line */
extern const char *const *exit_texts;   /* 6 entries, by exit_reason */
extern const char *const *door_texts;   /* 12 entries */

/* ---- start and end ---- */

int16_t door_open(char *path, const char *port_arg);   /* 0, or start-up code 1..10 */
/* Code 10: a remote call whose port has no UART; this line says which port. */
extern char door_port_problem[100];
void door_close(void);
void door_kbd_timeouts(uint8_t warn_minutes, uint8_t hangup_minutes);
/* Runs a program (DOS exec) with the port handed over as the sysop's shell
 * hands it, and takes it back; 0 once it ran, else minus the DOS error. */
int16_t door_run(const char *path, const char *tail);

/* ---- output to both sides ---- */

void door_puts(const char *s);
void door_putc(uint8_t c);
void door_write(const char *s, uint16_t n);     /* door_putc of each */
void door_put_ctrl(const char *s);
void door_newline(void);
void door_colour(int16_t n);
void door_set_ansi(int16_t on);
void door_cls(void);

/* ---- keys ---- */

uint16_t door_inkey(void);              /* one poll of everything; never waits */
uint16_t door_getkey(void);             /* local keyboard only */
int16_t door_check_key(uint16_t wanted);

/* ---- clock ---- */

void door_time_text(char *buf);         /* HH:MM:SS, 9 bytes */
void door_date_text(char *buf);         /* MM/DD/YY, 9 bytes */
void door_wait_seconds(uint16_t n);     /* keeps the timer running */

/* ---- the call as a host that runs other doors reads it ---- */

int16_t door_minutes_left(void);        /* minutes granted less minutes used; may be negative */
int16_t com_carrier(void);              /* 0 once the caller's carrier is gone */

/* ---- speaker ---- */

void door_beep(void);                   /* the idle warning: speaker and BEL */
void speaker_off(void);                 /* port 61h bits 0 and 1 cleared */

#endif
