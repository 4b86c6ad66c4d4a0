/* host.h -- the LORD stand-in: its roster, the module list, mail and news. */
#ifndef HOST_HOST_H
#define HOST_HOST_H

#include <stdint.h>

/* ---- the roster: ROSTER.DAT in LORD's directory, one record per player ---- */

#define ROSTER_FILE "ROSTER.DAT"
#define ROSTER_SIZE 64
#define ROSTER_NAME_MAX 31
#define ROSTER_MAX 32000                /* players the roster takes */

struct roster_record {
    char name[ROSTER_NAME_MAX + 1];     /* NUL-padded */
    int16_t number;                     /* the player's number: record number - 1 is its place */
    int16_t graphics_level;             /* colour codes act at 3 or more */
    int32_t experience;
    int32_t gold;
    int32_t mail_read;                  /* bytes of the taken MAIL<n>.OLD carried out; -1: all */
    int16_t strength;
    int16_t children;
    int16_t charm;
    int16_t defence;
    int16_t hit_points;
    char spare[6];
};

extern struct roster_record player;     /* the player of this call, as last read */

/* Opens name read-write with all sharing denied, making it when it is
 * missing; a sharing violation (another node holds it) is retried after
 * waits of this node's own drawing for about 20 s.  The handle, or the
 * negative DOS error. */
int16_t hold_file(const char *name);
/* Holds the roster against every other node: hold_file of ROSTER.DAT.
 * The handle, or -1. */
int16_t roster_lock(void);
void roster_unlock(int16_t h);
/* Record number (1-based) of the player so named, 0 when there is none; -1 when unreadable. */
int16_t roster_find(int16_t h, const char *name, struct roster_record *out);
int16_t roster_read(int16_t h, int16_t number, struct roster_record *out);   /* 0 when whole */
int16_t roster_write(int16_t h, const struct roster_record *rec);            /* 0 when whole */
void mail_file(int16_t number, char *buf);     /* "MAIL<n>.DAT", 16 bytes */
/* "MAIL<n>.OLD", 16 bytes: the mail taken for reading, so that a module
 * giving a gift meanwhile makes a new MAIL<n>.DAT, with its letter. */
void taken_file(int16_t number, char *buf);
/* Finds the player by name or adds a new one; 1 found, 2 added, -1 the
 * roster out of reach, -2 the new record not written (cut back out), -3
 * the roster full. */
int16_t roster_login(const char *name, int16_t graphics_level);

/* ---- mail and news ---- */

/* Carries out the lines of MAIL<n>.DAT that came since the last look:
 * commands change the roster once, text is shown with its colour codes.
 * 0, or -1 when the roster could not be held. */
int16_t read_mail(void);

#define NEWS_DAY_FILE "NEWSDAY.DAT"     /* MM/DD/YY: the day LOGNOW.TXT is the news of */
#define YESTERDAY_FILE "LOGYEST.TXT"

/* At the first login of a day: the news of the day before becomes
 * yesterday's, and LOGNOW.TXT starts again.  0, or -1 when it could not. */
int16_t news_new_day(void);
void show_news(int16_t yesterday);
/* Renames a file, waiting out another node that has it open for about 2 s;
 * 0, or the negative DOS error. */
int16_t rename_shared(const char *from, const char *to);

/* A file's complete lines, one after the other; `at` counts the bytes of
 * the lines given so far, so what follows the last line end stays unread. */
struct text_reader {
    int16_t handle;
    uint8_t buf[256];
    uint16_t len, pos;
    int32_t at;
};

void reader_start(struct text_reader *r, int16_t handle, int32_t from);
/* The next line, without its CR LF and cut to cap - 1 characters: 1; 0 at
 * the end, -1 when the file could not be read. */
int16_t reader_line(struct text_reader *r, char *out, uint16_t cap);

/* ---- the module list and the run of a module ---- */

#define MODULES_MAX 9

extern char node_text[4];               /* the node number, digits only */

int16_t module_count(void);
const char *module_name(int16_t k);     /* 1-based */
/* Writes INFO.<node>, hands the port to the module's command line and takes it back. */
void run_module(int16_t k);

#endif
