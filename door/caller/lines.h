/* lines.h -- the line reader's mechanics that every line-based drop file
 * shares: the file's bytes, their CR LF lines, and the field rules. */
#ifndef DOOR_CALLER_LINES_H
#define DOOR_CALLER_LINES_H

#include <stdint.h>
#include "door/door.h"
#include "door/priv.h"

/* The drop file as the reader holds it.  pos counts in bytes of data; a
 * line ends with CR LF, CR CR LF or a lone LF, and each counts as one step
 * when a rule moves a fixed distance, so a field "k characters long" ends
 * with its line end as one byte. */
struct line_reader {
    const uint8_t *data;    /* the bytes read; never read at or past size */
    uint16_t size;
    uint16_t lines;         /* line ends in the data */
    uint16_t pos;           /* where the next field begins */
};

DOOR_PRIV extern struct line_reader drop_lines;

/* Largest part of a drop file that is read; the rest is left unread. */
#define LINE_FILE_MAX 4096

/* Fixes data and size, counts the lines and starts at the first one. */
DOOR_PRIV void line_start(const uint8_t *data, uint16_t size);

/* Character i of the line at pos (0 past its end), and its length. */
DOOR_PRIV uint8_t line_byte(uint16_t i);
DOOR_PRIV uint16_t line_length(void);

/* Field rules.  Each takes its field from the line at pos and moves pos
 * to where the next field begins. */
DOOR_PRIV void line_text(char *dst, uint16_t n);      /* text of capacity n, NUL added */
DOOR_PRIV void line_speed(char *dst);                 /* a connect or DTE speed: 5 characters, or 6 digits */
DOOR_PRIV int16_t line_number(uint16_t n);            /* number of width n */
DOOR_PRIV int16_t line_minutes(uint16_t n);           /* the same, held inside 16 bits */
DOOR_PRIV int16_t line_flag(void);                    /* yes/no: low bit of the first character */
DOOR_PRIV uint8_t line_char(void);                    /* one character; next field 2 on */
DOOR_PRIV void line_skip(void);                       /* passed over, whatever it holds */
DOOR_PRIV void line_next(void);                       /* the same: on to the next line */
DOOR_PRIV void line_taken(uint16_t k);                /* the line taken to be k characters long */
/* "COM1:" and the like: the fourth character minus the digit 0 (0 when
 * the line is shorter), then the line taken to be k characters long.  A
 * line that is a port text of another length ("COM1" where "COM1:" is
 * due, "COM2:", "COM10", a bare "1") gives its number and the whole line. */
DOOR_PRIV int16_t line_port(uint16_t k);
DOOR_PRIV int16_t line_is_port(void);                 /* the line at pos is such a text */

/* Number of width n from the text s (at most n characters of it); the
 * held form keeps a value beyond 16 bits at 32767 or -32768. */
DOOR_PRIV int16_t door_number(const char *s, uint16_t n);
DOOR_PRIV int16_t door_number_held(const char *s, uint16_t n);

/* The whole line reader, for the line-based kinds: 0, door_err_drop_open,
 * door_err_drop_read or door_err_no_memory. */
DOOR_PRIV int16_t door_read_lines(const char *path);
/* Its chain branch: the caller record as the chain file's reader left it,
 * the port and the minutes from the chain port; 0. */
DOOR_PRIV int16_t door_read_chain(const struct door_chain_port *port);

/* Branches of the line reader, one per kind, run with drop_lines set.
 * DOOR.SYS's gives door_err_drop_read when its line 1 is no port text: the file is of
 * another kind or damaged, and its fields would be read out of place. */
DOOR_PRIV int16_t door_lines_doorsys(void);
DOOR_PRIV void door_lines_callinfo(void);
DOOR_PRIV void door_lines_dorinfo(void);
DOOR_PRIV void door_lines_generic(void);
/* DOOR32.SYS: 0, or door_err_drop_read for a file cut short or a field that is no number. */
DOOR_PRIV int16_t door_lines_door32(void);
/* After the read: the caller's line wired to the handle DOOR32.SYS names;
 * 0, or door_err_no_uart with door_port_problem saying what is wrong with the handle. */
DOOR_PRIV int16_t door32_wire(void);

/* PCBoard's fixed-layout file and its write-back at the end of the call. */
DOOR_PRIV int16_t door_read_pcboard(const char *path);
DOOR_PRIV void door_write_back(void);

#endif
