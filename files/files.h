/* files.h -- the small file routines all three programs carry: exist, appending
 * lines to shared files, and the line-table reader. */
#ifndef FILES_FILES_H
#define FILES_FILES_H

#include <stdint.h>

#define LINE_BUF_SIZE 1024      /* bytes of a file the line table looks at */
#define LINE_TABLE_SIZE 50      /* lines it indexes */
#define LINE_OUT_SIZE 82        /* a written line: 80 characters and CR LF */
#define APPEND_LINES 3          /* lines one append can take */
#define DISK_FULL 39            /* DOS's "insufficient disk space": a write that did not go in whole */

struct line_table {
    char buf[LINE_BUF_SIZE + 1];
    int16_t count;                      /* lines ended by a line end */
    const char *line[LINE_TABLE_SIZE];  /* line[0] is line 1; "" past count */
    uint16_t len[LINE_TABLE_SIZE];      /* bytes of each line before its end, NULs too */
    uint16_t size;                      /* bytes read */
    uint16_t tail;                      /* where the bytes after the last indexed line begin */
};

/* 1 when a directory search (normal and hidden files) finds name, else 0. */
int16_t exist(const char *name);
/* Puts text, cut to 80 characters, and CR LF into out (LINE_OUT_SIZE bytes); its length. */
uint16_t format_line(char *out, const char *text);
/* Opens name; a sharing violation (another node has it) is retried for about
 * two seconds.  The handle, or the negative DOS error. */
int16_t open_shared(const char *name, uint8_t mode);
/* Ends the file of handle h at at, where an append began; len is the length
 * before it (one more than at when the append wrote over a Ctrl-Z). */
void cut_back(int16_t h, int32_t at, int32_t len);
/* Appends count lines (each cut to 80 characters, with CR LF) to name in one
 * write, over a trailing Ctrl-Z, making the file if it is missing; a file
 * whose last line has no line end gets one first, so that the new lines
 * stay lines of their own (a cut line is never glued to a command).  The first
 * new_only lines go in only when this call made the file.  All of it goes
 * in, or the file is cut back as it was.  0, or the negative DOS error
 * (-DISK_FULL for a write that did not go in whole). */
int16_t append_lines(const char *name, const char *const *lines, int16_t count, int16_t new_only);
/* Appends text (cut to 80 characters) and CR LF, over a trailing Ctrl-Z: append_lines of one line. */
int16_t add_line(const char *name, const char *text);
/* The length of the line end at buf[i] of n bytes: 3 for CR CR LF (CR LF
 * written in text mode), 2 for CR LF, 1 for a lone CR or LF, 0 for none.  A
 * CR that is the last of the n bytes counts as a whole line end; its LF, if
 * the file has one, lies past them. */
uint16_t line_end(const char *buf, uint16_t i, uint16_t n);
/* Reads name into t; 0, or the negative result of the failed open. */
int16_t read_line_table(const char *name, struct line_table *t);
/* Line n (1-based) of t: "" when the file has no such line. */
const char *table_line(const struct line_table *t, int16_t n);

/* A file read a line at a time, however long it is or its lines are. */
#define READER_BUF 256
struct line_reader {
    int16_t h;
    char buf[READER_BUF];
    uint16_t pos, got;
    int16_t ended;      /* 1 at the end of the file, 2 after a read error */
};

void reader_start(struct line_reader *r, int16_t h);
/* The next byte, or -1 at the end of the file. */
int16_t reader_byte(struct line_reader *r);
/* The length of the line end (as line_end) at the next byte; 0 for none. */
uint16_t reader_end(struct line_reader *r);
/* The next line: its first cap - 1 bytes, NULs as blanks, into text; *len
 * is its whole length.  The length of the line end that closed it, or 0 at
 * the end of the file, where text holds the bytes after the last line end. */
uint16_t reader_line(struct line_reader *r, char *text, uint16_t cap, uint32_t *len);

#endif
