/* eldcfg.h -- ELDCFG's settings, console, settings file and module list. */
#ifndef CONFIG_ELDCFG_H
#define CONFIG_ELDCFG_H

#include <stdint.h>

#define CFG_TEXT 81             /* 80 characters and a terminator */
#define CFG_NAME "ELDERON.CFG"
#define LIST_NAME "3RDPARTY.DAT"
#define NEWS_NAME "LOGNOW.TXT"
#define BACKUP_NAME "ELDERON.BAK"  /* the old settings, when they were not read whole */
#define LIST_LINES 20           /* lines of 3RDPARTY.DAT on a page of the editor */
#define LIST_MAX 999            /* the last line number the editor takes */
#define ENTRY_LEAD "ELDERON.EXE "
#define DROPFILE_MAX 66         /* the longest path whose command line ends in " *" within 80 */

/* ---- the settings of ELDERON.CFG, in memory ---- */

extern char sysop[CFG_TEXT];
extern char board[CFG_TEXT];
extern int16_t added;
extern int16_t add_dropfile;
extern char misc1[CFG_TEXT];

extern int16_t cfg_whole;               /* 1: the file read held the five settings and nothing else */

int16_t find_config(void);
int16_t read_in_cfg(const char *name);
void save_config(void);
int16_t cfg_number(const char *s);      /* leading blanks, a sign, digits; else 0 */

/* ---- the module list 3RDPARTY.DAT ---- */

extern char mod_list[LIST_LINES][CFG_TEXT];     /* mod_list[0] is line 1 */

#define REWRITE_NONE 1          /* results of rewrite_list besides 0: n out of range, */
#define REWRITE_FAILED 2        /* the list could not be rewritten and is as it was, */
#define REWRITE_CUT 3           /* the list is cut short; the new one is in LIST_NEW */
#define LIST_NEW "3RDPARTY.$$$"

#define ADD_TOO_LONG 1          /* results of add_module besides 0 */
#define ADD_UNWRITTEN 2
#define ADD_EMPTY 3             /* no path: LORD would pass the node as the drop file */

/* Appends the module's entry and the news; the entry is not added when the
 * drop-file path is too long or the list cannot take it whole. */
int16_t add_module(void);
int16_t read_in_3rd(const char *name);
/* Asks for the line and rewrites the list; the result of rewrite_list. */
int16_t remove_KVLord(void);
/* Rewrites the list without lines n and n + 1 (n from 1 to 20); 0 when done. */
int16_t rewrite_list(int16_t n);
/* Copies what is left of file from into file to; 1 when all of it went. */
int16_t copy_rest(int16_t from, int16_t to);

/* ---- the console: the module's writer's names, ELDCFG's behaviour (console.cc) ---- */

extern int16_t change_color;

void outchr(char c);
void outstr(const char *s);
void prt(const char *s);
void pl(const char *s);
void nl(void);
void backspace(void);
void ansic(int16_t n);
void reset_colors(void);
void clear_screen(void);
void pausescr(void);
void example(const char *s);

char getkey(void);
char upcase(char c);
char onek(const char *keys);
void input1(char *t, int16_t m, int16_t keep_case, int16_t line_end);
void input(char *t, int16_t m);
void inputl(char *t, int16_t m);

/* ---- the menu ---- */

void config_menu(void);

#endif
