/* game.h -- the module's own state and routines: the player, the colour-code
 * writer, LORD's node files, the visit ledger, the mountain, mail and news. */
#ifndef GAME_GAME_H
#define GAME_GAME_H

#include <stdint.h>

/* ---- the LORD player of this run (INFO.<node>) ---- */

#define PLAYER_NAME_MAX 31

struct player_record {
    int16_t player_number;
    int16_t graphics_level;             /* colour codes act only at 3 or more */
    char player_name[PLAYER_NAME_MAX + 1];
};

extern struct player_record player_info;

/* ---- LORD's node files ---- */

/* What read_chain_file leaves for door_open_chain: the port text and the
 * minutes left (struct door_chain_port, door.h). */
extern struct door_chain_port port_text;

/* Ends the program with load_info_file's message when it fails. */
int16_t read_info_file(const char *name);
/* Fills player_info from the node file; 0, or the message of why it cannot. */
const char *load_info_file(const char *name);
int16_t read_chain_file(void);         /* 0, or a start-up code (door.h) */
int16_t split_lines(char *buf, uint16_t count, char **table, uint16_t size);

/* ---- the module's configuration (lines 1 and 2 of ELDERON.CFG) ---- */

#define CFG_TEXT_MAX 80

extern char cfg_sysop[CFG_TEXT_MAX + 1];
extern char cfg_board[CFG_TEXT_MAX + 1];

int16_t read_in_cfg(const char *name);

/* ---- the colour-code writer and the key waits ---- */

extern int16_t change_color;
extern int16_t line_count;

void outchr(uint8_t c);
void outstr(const char *s);
void prt(const char *s);
void pl(const char *s);
void nl(void);
void clear_screen(void);
void ansic(int16_t code);
int16_t pausescr(void);
void backspace(void);
uint8_t upcase(uint8_t c);
uint8_t getkey(void);
uint8_t onek(const char *allowed);
void choice_prompt(const char *title);

/* Writes text to the local console only (DOS standard output). */
void local_say(const char *s);
/* The door layer's start-up code r (enum door_start_codes) on the local console. */
void say_start_error(int16_t r);
int16_t drive_keeps_sharing(void);
void warn_if_no_sharing(void);      /* once, on the sysop's screen */

/* ---- random numbers ---- */

void rand_seed(void);
uint16_t rand_draw(void);

/* ---- the visit ledger ELDERON.DAT ---- */

#define LEDGER_FILE "ELDERON.DAT"
#define LEDGER_SIZE 36

struct ledger_record {
    char name[32];
    int16_t number;
    int16_t day;                        /* day of the month of the last judgement, 0 none */
};

extern struct ledger_record ledger;
extern int32_t ledger_index;            /* where the record was found, or goes; -1: unreadable */

#define LEDGER_UNWRITTEN 1              /* results of save_ledger_record besides 0 */
#define LEDGER_TAKEN 2                  /* the file already holds today for the player */

void find_ledger_record(void);
int16_t save_ledger_record(void);

/* ---- the mountain and the consultation ---- */

extern int16_t ask_choice;

void mountain_menu(void);
void visit_house(void);
void refuse_entry(void);                /* "You may not enter again today!" */
void house_text(void);
void judge_player(void);

/* ---- LORD mail and news ---- */

#define NEWS_FILE "LOGNOW.TXT"

void mail_name(char *buf);              /* "MAIL<n>.DAT", 16 bytes */
/* One news entry, the text and the separator, in one append; 1 (and the sysop told) when it failed. */
int16_t write_news_entry(const char *text);
/* The gift: letter (new mail file only) and command line, then the news entry
 * only when the mail took them; 0 when the mail took the gift, 1 when it
 * did not (nothing is paid then). */
int16_t write_gift(const char *command, const char *news);
/* Tells the sysop on the local screen that name could not be written. */
void say_unwritten(const char *name);

/* ---- the entry ---- */

extern int16_t door_started;
extern int16_t door_closed;

void end_module(void);

#endif
