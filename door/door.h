/* door.h -- the door layer as the module sees it: caller record, call
 * flags, output, keys, the start and the end of the call. */
#ifndef DOOR_DOOR_H
#define DOOR_DOOR_H

#include <stdint.h>

/* ---- the caller record ---- */

enum drop_kinds { drop_none, pcboard_sys, door_sys, callinfo_bbs, dorinfo_def, generic_sys, door32_sys };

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
extern int16_t chain_mode;          /* started from LORD's chain file (door_open_chain) */

/* ---- call flags (16-bit words holding 0 or 1, but exit_reason) ---- */

extern volatile int16_t local_display;
extern volatile int16_t remote_off;
extern volatile int16_t ansi_flag;
extern volatile int16_t colour_flag;
extern volatile int16_t call_ending;
extern volatile int16_t exit_reason;    /* enum door_exit_reasons */
extern volatile int16_t refresh_due;
extern volatile int16_t timer_busy;
extern int16_t speaker_quiet;
extern int16_t printer_flag, page_bell, caller_alarm;

/* Why the call ends; each indexes its closing text in exit_texts. */
enum door_exit_reasons {
    door_exit_normal,           /* the module returned */
    door_exit_carrier,          /* the carrier was lost, or nothing may be sent any more */
    door_exit_keyboard,         /* the keyboard time-out */
    door_exit_sysop,            /* the sysop's F8 sent the caller back */
    door_exit_time,             /* the caller's time ran out */
};

/* ---- options the module sets before door_open ---- */

extern int16_t door_busy_out;           /* take the modem off the hook after a lost carrier */
extern int16_t door_end_colour;         /* colour of the closing text */
extern const char *door_module_name;    /* shown on the status line */

#define DOOR_EXIT_TEXTS 6               /* by exit_reason; the last one stays empty */
#define DOOR_TEXTS 12
extern const char *const *exit_texts;   /* DOOR_EXIT_TEXTS entries */
extern const char *const *door_texts;   /* DOOR_TEXTS entries, these in use: */

enum door_text_slots {
    door_text_display_on = 0,           /* the sysop turns the local display back on */
    door_text_time_cut = 1,             /* the caller's time was cut for a coming event */
    door_text_chat_begins = 3,
    door_text_chat_ends = 4,
    door_text_shell_out = 5,            /* the sysop shells to DOS */
    door_text_shell_back = 6,           /* and comes back */
};

/* ---- start and end ---- */

/* door_open's result: 0, or a start-up code that selects the text the
 * program's entry prints. */
enum door_start_codes {
    door_err_drop_open = 1,     /* the drop file cannot be opened */
    door_err_drop_read,         /* nor read, or it is no file of its kind */
    door_err_drop_kind,         /* its name is no kind the door reads */
    door_err_users_open,        /* 4 to 6: the users file's, never returned */
    door_err_user_record,
    door_err_user_read,
    door_err_port_syntax,       /* the port argument is malformed */
    door_err_no_driver,         /* no FOSSIL or DigiBoard driver answers */
    door_err_no_memory,
    door_err_no_uart,           /* door_port_problem says which port */
};

int16_t door_open(char *path, const char *port_arg);   /* 0, or enum door_start_codes */

/* What LORD's chain file gives in place of a drop file: the caller's
 * port as "COMn:", n at index 3 (0 for a local call), and the minutes
 * left.  The bytes are those a chain-mode call has always handed over:
 * the text with its terminator in 6, the minutes as a 16-bit number at 6. */
struct door_chain_port {
    char text[6];
    int16_t minutes;
};
/* door_open for a call the chain file described: it sets chain_mode, and
 * takes the caller record as the chain file's reader filled it. */
int16_t door_open_chain(const struct door_chain_port *port, const char *port_arg);
/* door_err_no_uart: a remote call whose port has no UART; this line says which port. */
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
