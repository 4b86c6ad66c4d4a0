/* ansi.cc -- the console driver: DOS console output drawn through int 10h, ANSI sequences read.
 * PC_ANSI=none (or sim_console_ansi(0)) is a PC without one: DOS then hands
 * every byte to the BIOS teletype, ESC included, and int 2Fh AX=1A00h
 * finds no driver. */
#include <stdlib.h>
#include <string.h>
#include "pc/sim/machine.h"

// Each output byte enters at ansi_putc, which keeps its place in an escape sequence in the shared
// ansi state between calls, so a sequence may arrive in pieces. Plain bytes are drawn at the
// cursor in the current attribute; a finished sequence goes to csi_final, which moves the cursor,
// erases, or has sgr change that attribute. The cursor position is not kept here but asked of the
// BIOS each time, so other int 10h callers may move it freely.
#define ESC 0x1B
#define MAX_PARAMS 8

enum { NORMAL, GOT_ESC, IN_CSI };

static struct {
    int state;
    int params[MAX_PARAMS];
    int nparams;
    uint8_t attr;
    // Zero after a reset, so a restore with no earlier save goes to the top left.
    uint8_t saved_row, saved_col;
    int loaded;
} ansi;

/* ANSI colour order (black red green yellow blue magenta cyan white) to the PC's. */
static const uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ansi_reset(void)
{
    const char *v = getenv("PC_ANSI");
    memset(&ansi, 0, sizeof ansi);
    ansi.attr = 0x07;
    ansi.loaded = !(v && !strcmp(v, "none"));
    MACHINE_STATE(ansi);
}

// A half-read sequence is dropped; the attribute and saved cursor stay.
void sim_console_ansi(int on)
{
    ansi.loaded = on;
    ansi.state = NORMAL;
}

/* int 2Fh: the multiplex interrupt; AX=1A00h is ANSI.SYS's installation check. */
void ansi_int2f(struct regs *r)
{
    if (r->ax == 0x1A00 && ansi.loaded)
        r->al = 0xFF;
}

static void bios(uint8_t ah, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx)
{
    sim_call(0x10, (uint16_t)(ah << 8 | al), bx, cx, dx);
}

static void get_cursor(int *row, int *col)
{
    struct regs r = sim_call(0x10, 0x0300, 0, 0, 0);
    *row = r.dh;
    *col = r.dl;
}

// Clamps to the screen, so callers may pass positions computed from unchecked parameters.
static void move(int row, int col)
{
    if (row < 0) row = 0;
    if (row >= SCREEN_ROWS) row = SCREEN_ROWS - 1;
    if (col < 0) col = 0;
    if (col >= SCREEN_COLS) col = SCREEN_COLS - 1;
    bios(0x02, 0, 0, 0, (uint16_t)(row << 8 | col));
}

// Function 09h leaves the cursor where it was, so it is advanced here. Past the last column, CR
// and LF go through the teletype, which scrolls at the bottom row.
static void put_glyph(uint8_t c)
{
    int row, col;
    bios(0x09, c, ansi.attr, 1, 0);
    get_cursor(&row, &col);
    if (col + 1 < SCREEN_COLS) {
        move(row, col + 1);
    } else {
        bios(0x0E, 13, 0, 0, 0);
        bios(0x0E, 10, 0, 0, 0);
    }
}

// An explicit 0 counts as omitted: ESC[0A moves up one row, as ESC[A does.
static int param(int i, int dflt)
{
    return i < ansi.nparams && ansi.params[i] > 0 ? ansi.params[i] : dflt;
}

// Parameters apply left to right, each on the result of the one before. Reverse (7) swaps the
// colours but leaves the bold and blink bits in place: 1Fh becomes 79h.
static void sgr(void)
{
    if (ansi.nparams == 0)
        ansi.params[ansi.nparams++] = 0;
    for (int i = 0; i < ansi.nparams; i++) {
        int p = ansi.params[i];
        uint8_t a = ansi.attr;
        if (p == 0)
            a = 0x07;
        else if (p == 1)
            a |= 0x08;
        else if (p == 5)
            a |= 0x80;
        else if (p == 7)
            a = (uint8_t)((a & 0x88) | (a & 0x07) << 4 | (a & 0x70) >> 4);
        else if (p == 8)
            a = (uint8_t)((a & 0xF0) | (a >> 4 & 0x07));    /* concealed: fore as back */
        else if (p >= 30 && p <= 37)
            a = (uint8_t)((a & 0xF8) | pc_colour[p - 30]);
        else if (p >= 40 && p <= 47)
            a = (uint8_t)((a & 0x8F) | pc_colour[p - 40] << 4);
        ansi.attr = a;
    }
}

static void csi_final(uint8_t c)
{
    int row, col;
    get_cursor(&row, &col);
    switch (c) {
    case 'H':
    case 'f':
        // Sequences count from 1, the BIOS from 0: ESC[12;5H goes to row 11, column 4.
        move(param(0, 1) - 1, param(1, 1) - 1);
        break;
    case 'A': move(row - param(0, 1), col); break;
    case 'B': move(row + param(0, 1), col); break;
    case 'C': move(row, col + param(0, 1)); break;
    case 'D': move(row, col - param(0, 1)); break;
    case 's':
        ansi.saved_row = (uint8_t)row;
        ansi.saved_col = (uint8_t)col;
        break;
    case 'u':
        move(ansi.saved_row, ansi.saved_col);
        break;
    case 'J':
        if (param(0, 0) == 2) {
            // Function 06h with a count of 0 blanks the whole window, in the attribute passed in
            // BH.
            bios(0x06, 0, (uint16_t)(ansi.attr << 8), 0, (SCREEN_ROWS - 1) << 8 | (SCREEN_COLS - 1));
            move(0, 0);
        }
        break;
    case 'K':
        bios(0x09, ' ', ansi.attr, (uint16_t)(SCREEN_COLS - col), 0);
        break;
    case 'm':
        sgr();
        break;
    default:
        break;                  /* modes and the rest: taken and ignored */
    }
}

void ansi_putc(uint8_t c)
{
    if (!ansi.loaded) {
        bios(0x0E, c, 0, 0, 0);
        return;
    }
    switch (ansi.state) {
    case GOT_ESC:
        if (c == '[') {
            ansi.state = IN_CSI;
            ansi.nparams = 0;
            memset(ansi.params, 0, sizeof ansi.params);
            return;
        }
        // Not a sequence after all: the held ESC is drawn, and c goes on to the switch below,
        // where another ESC starts afresh.
        ansi.state = NORMAL;
        put_glyph(ESC);
        break;                  /* and c as it comes */
    case IN_CSI:
        if (c >= '0' && c <= '9') {
            if (ansi.nparams == 0)
                ansi.nparams = 1;
            int *p = &ansi.params[ansi.nparams - 1];
            // Bounds the value at 9999, so a long run of digits can't overflow.
            if (*p < 1000)
                *p = *p * 10 + (c - '0');
        } else if (c == ';') {
            if (ansi.nparams == 0)
                ansi.nparams = 1;
            if (ansi.nparams < MAX_PARAMS)
                ansi.params[ansi.nparams++] = 0;
        } else if (c >= 0x40 && c <= 0x7E) {
            ansi.state = NORMAL;
            csi_final(c);
        } else if (c < 0x20 || c > 0x3F) {
            ansi.state = NORMAL;    /* broken sequence: dropped */
        }
        return;
    default:
        break;
    }
    switch (c) {
    case ESC:
        ansi.state = GOT_ESC;
        break;
    case 7: case 8: case 10: case 13:
        bios(0x0E, c, 0, 0, 0);
        break;
    case 9: {
        int row, col;
        get_cursor(&row, &col);
        // Draws at least one space: from column 5 three, up to column 8.
        do
            put_glyph(' ');
        while (++col % 8 && col < SCREEN_COLS);
        break;
    }
    default:
        put_glyph(c);
        break;
    }
}
