/* files.h -- the small file routines both programs carry: exist, add_line
 * and the line-table reader. */
#ifndef CONFIG_SHARED_FILES_H
#define CONFIG_SHARED_FILES_H

#include <stdint.h>

#define LINE_BUF_SIZE 1024      /* bytes of a file the line table looks at */
#define LINE_TABLE_SIZE 50      /* lines it indexes */
#define LINE_OUT_SIZE 82        /* a written line: 80 characters and CR LF */

struct line_table {
    char buf[LINE_BUF_SIZE + 1];
    int16_t count;                      /* lines ended by a line end */
    const char *line[LINE_TABLE_SIZE];  /* line[0] is line 1; "" past count */
};

/* 1 when a directory search (normal and hidden files) finds name, else 0. */
int16_t exist(const char *name);
/* Puts text, cut to 80 characters, and CR LF into out (LINE_OUT_SIZE bytes); its length. */
uint16_t format_line(char *out, const char *text);
/* Appends text (cut to 80 characters) and CR LF, over a trailing Ctrl-Z. */
void add_line(const char *name, const char *text);
/* The length of the line end at buf[i] of n bytes: 2 for CR LF, 1 for a lone
 * CR or LF, 0 for none.  A CR that is the last of the n bytes counts as a
 * whole line end; its LF, if the file has one, lies past them. */
uint16_t line_end(const char *buf, uint16_t i, uint16_t n);
/* Reads name into t; 0, or the negative result of the failed open. */
int16_t read_line_table(const char *name, struct line_table *t);
/* Line n (1-based) of t: "" when the file has no such line. */
const char *table_line(const struct line_table *t, int16_t n);

#endif
