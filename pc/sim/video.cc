/* video.cc -- BIOS video (int 10h): 80x25 text cells on page 0, cursor and scroll. */
#include <string.h>
#include "pc/sim/machine.h"
#include "pc/bios_data.h"

uint32_t bell_count;

// A cell is two bytes, the character and then its attribute: row 1, column 2 lies at (80 + 2) * 2
// = 164. There is no range check, so row and col must be on the screen.
static uint8_t *cell(int row, int col)
{
    return VIDEO_MEM + (row * SCREEN_COLS + col) * 2;
}

static int cur_row(void) { return *BDA(BDA_CURSOR + 1); }
static int cur_col(void) { return *BDA(BDA_CURSOR); }

static void set_cursor(int row, int col)
{
    *BDA(BDA_CURSOR) = (uint8_t)col;
    *BDA(BDA_CURSOR + 1) = (uint8_t)row;
}

void video_reset(void)
{
    MACHINE_STATE(bell_count);
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; i++) {
        VIDEO_MEM[i * 2] = ' ';
        VIDEO_MEM[i * 2 + 1] = 0x07;
    }
    set_cursor(0, 0);
    *BDA(BDA_VIDEO_MODE) = 3;   /* 80x25 colour text */
    *BDA(BDA_VIDEO_COLS) = SCREEN_COLS;
    bell_count = 0;
}

/* Moves the window's text up (dir 1) or down (dir -1) by `lines`; 0 or
 * more than its height clears it.  Blank lines take attr; the edges are
 * clipped to the screen. */
static void scroll(int dir, int lines, uint8_t attr, int top, int left, int bottom, int right)
{
    // Functions 06h and 07h pass raw register bytes, so a corner can be 255; it is clipped before
    // the height is taken from it.
    if (bottom >= SCREEN_ROWS) bottom = SCREEN_ROWS - 1;
    if (right >= SCREEN_COLS) right = SCREEN_COLS - 1;
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height)
        lines = height;
    for (int i = 0; i < height; i++) {
        // The walk starts at the edge the text moves towards, so that each row is read before it
        // is overwritten. Up by 1 in rows 5 to 8: 5 takes 6, 6 takes 7, 7 takes 8, and 8 goes
        // blank because its source, 9, is outside the window.
        int row = dir > 0 ? top + i : bottom - i;
        int from = row + dir * lines;
        for (int col = left; col <= right; col++) {
            uint8_t *d = cell(row, col);
            if (from >= top && from <= bottom) {
                d[0] = cell(from, col)[0];
                d[1] = cell(from, col)[1];
            } else {
                d[0] = ' ';
                d[1] = attr;
            }
        }
    }
}

// A bell returns before the cursor is stored. A character at row 24, column 79 gives column 0 of
// row 25, which the scroll at the end turns back into row 24.
static void teletype(uint8_t c)
{
    int row = cur_row(), col = cur_col();
    switch (c) {
    case 7:
        bell_count++;
        return;
    case 8:
        if (col > 0)
            col--;
        break;
    case 10:
        row++;
        break;
    case 13:
        col = 0;
        break;
    default:
        cell(row, col)[0] = c;
        if (++col >= SCREEN_COLS) {
            col = 0;
            row++;
        }
        break;
    }
    if (row >= SCREEN_ROWS) {
        /* the new line takes the attribute under the cursor, as the BIOS does */
        scroll(1, 1, cell(SCREEN_ROWS - 1, col)[1], 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
        row = SCREEN_ROWS - 1;
    }
    set_cursor(row, col);
}

static void write_cells(uint8_t c, uint8_t attr, int count, int with_attr)
{
    // The run goes on from one row into the next, leaves the cursor alone and stops at the end of
    // the page: at row 24, column 78, a count of 5 writes 2 cells.
    int pos = cur_row() * SCREEN_COLS + cur_col();
    for (; count > 0 && pos < SCREEN_ROWS * SCREEN_COLS; count--, pos++) {
        VIDEO_MEM[pos * 2] = c;
        if (with_attr)
            VIDEO_MEM[pos * 2 + 1] = attr;
    }
}

/* Write string (characters only; AL bit 1, pairs with attributes, is not
 * kept): each as teletype output in attribute BL (BEL, BS, CR and LF act),
 * from row DH, column DL; with AL bit 0 the cursor stays where the string
 * ended, else it goes back. */
static void write_string(struct regs *r)
{
    const uint8_t *s = (const uint8_t *)sim_far_ptr(r->es, r->bp, r->cx);
    int row = cur_row(), col = cur_col();
    if (!s || (r->al & 2))
        return;
    set_cursor(r->dh < SCREEN_ROWS ? r->dh : SCREEN_ROWS - 1, r->dl < SCREEN_COLS ? r->dl : SCREEN_COLS - 1);
    for (uint16_t i = 0; i < r->cx; i++) {
        if (s[i] != 7 && s[i] != 8 && s[i] != 10 && s[i] != 13)
            cell(cur_row(), cur_col())[1] = r->bl;
        teletype(s[i]);
    }
    if (!(r->al & 1))
        set_cursor(row, col);
}

void video_int10(struct regs *r)
{
    switch (r->ah) {
    case 0x00:                  /* set mode: the text mode, cleared */
        video_reset();
        break;
    case 0x01:                  /* cursor shape */
        break;
    case 0x02:
        if (r->bh == 0)
            set_cursor(r->dh < SCREEN_ROWS ? r->dh : SCREEN_ROWS - 1,
                       r->dl < SCREEN_COLS ? r->dl : SCREEN_COLS - 1);
        break;
    case 0x03:
        r->dh = (uint8_t)cur_row();
        r->dl = (uint8_t)cur_col();
        r->cx = 0x0607;
        break;
    case 0x06:
        scroll(1, r->al, r->bh, r->ch, r->cl, r->dh, r->dl);
        break;
    case 0x07:
        scroll(-1, r->al, r->bh, r->ch, r->cl, r->dh, r->dl);
        break;
    case 0x08:
        r->al = cell(cur_row(), cur_col())[0];
        r->ah = cell(cur_row(), cur_col())[1];
        break;
    case 0x09:
        write_cells(r->al, r->bl, r->cx, 1);
        break;
    case 0x0A:
        write_cells(r->al, 0, r->cx, 0);
        break;
    case 0x0E:
        teletype(r->al);
        break;
    case 0x13:
        write_string(r);
        break;
    case 0x0F:
        r->al = 3;
        r->ah = SCREEN_COLS;
        r->bh = 0;
        break;
    default:
        break;
    }
}

uint8_t sim_screen_char(int row, int col)
{
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS)
        return 0;
    return cell(row, col)[0];
}

uint8_t sim_screen_attr(int row, int col)
{
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS)
        return 0;
    return cell(row, col)[1];
}

// A row off the screen gives an empty string, since its characters read as 0.
void sim_screen_row(int row, char out[81])
{
    for (int col = 0; col < SCREEN_COLS; col++)
        out[col] = (char)sim_screen_char(row, col);
    out[SCREEN_COLS] = 0;
}

void sim_cursor(int *row, int *col)
{
    *row = cur_row();
    *col = cur_col();
}

uint32_t sim_bell_count(void)
{
    return bell_count;
}
