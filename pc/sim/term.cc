/* term.cc -- the host terminal: raw keyboard, the local screen drawn from
 * its cells, the machine's own notes beside it. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include "pc/sim/machine.h"

#define REDRAW_US 33000         /* at most about 30 redraws a second */
#define NOTE_SHOW_US 5000000    /* a note over the last row stays this long */
#define NOTES 4                 /* notes kept to repeat after the screen */
#define NOTE_LEN 120
#define MIN_ROWS 3              /* fewer, and the screen is not drawn at all */
#define SIZE_NOTE "This terminal has "   /* how the note of a short terminal begins */

int stdout_plain;
static int active;              /* standard output is a terminal we draw in */
static int raw_in;              /* the keyboard is a terminal in raw mode */
static int kbd_fd = -1;         /* the local keyboard's host fd, -1 none */
static int screen_fd = 1;       /* where the screen, or the plain console output, goes */
static struct termios saved_tio;
static uint8_t shadow[SCREEN_ROWS * SCREEN_COLS * 2];
static int shadow_valid;
static int shadow_row = -1, shadow_col = -1;
static uint64_t last_draw;
static char out[65536];
static int out_len;
static uint8_t plain[512];
static int plain_len;
static int term_rows = SCREEN_ROWS, term_cols = SCREEN_COLS;
static volatile sig_atomic_t resized = 1;
static int too_small;           /* the screen does not fit: a word instead */
static int view_top;            /* PC rows above a short terminal's first row */
static int last_used_row(void);
static char notes[NOTES][NOTE_LEN];
static int note_count;
static int note_drawn;          /* the newest note is on the terminal */
static uint64_t note_until;     /* host time the note over the last row goes */

/* CP437 glyphs as Unicode; the control codes are the PC's pictures. */
static const uint16_t cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

/* PC colour order (black blue green cyan red magenta brown grey) to ANSI's. */
static const uint8_t ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static void flush_out(void)
{
    int at = 0;
    while (at < out_len) {
        ssize_t n = write(screen_fd, out + at, (size_t)(out_len - at));
        if (n <= 0)
            break;
        at += (int)n;
    }
    out_len = 0;
}

static void emit(const char *s, int n)
{
    if (out_len + n > (int)sizeof out)
        flush_out();
    memcpy(out + out_len, s, (size_t)n);
    out_len += n;
}

uint8_t sim_cp437_byte(uint16_t u)
{
    for (int c = 128; c < 256; c++)
        if (cp437[c] == u)
            return (uint8_t)c;
    return 0;
}

static void emits(const char *s)
{
    emit(s, (int)strlen(s));
}

static void emit_glyph(uint8_t c)
{
    uint16_t u = cp437[c];
    char b[3];
    if (u < 0x80) {
        b[0] = (char)u;
        emit(b, 1);
    } else if (u < 0x800) {
        b[0] = (char)(0xC0 | u >> 6);
        b[1] = (char)(0x80 | (u & 0x3F));
        emit(b, 2);
    } else {
        b[0] = (char)(0xE0 | u >> 12);
        b[1] = (char)(0x80 | (u >> 6 & 0x3F));
        b[2] = (char)(0x80 | (u & 0x3F));
        emit(b, 3);
    }
}

static void emit_attr(uint8_t a)
{
    char b[32];
    int fg = a & 0x0F, bg = a >> 4 & 0x07;
    snprintf(b, sizeof b, "\x1b[0;%d;%d%sm",
             fg < 8 ? 30 + ansi_colour[fg] : 90 + ansi_colour[fg - 8],
             40 + ansi_colour[bg], a & 0x80 ? ";5" : "");
    emits(b);
}

static void on_winch(int sig);

/* A program that took the machine over draws on the terminal as it is. */
static void term_taken(void)
{
    if (active)
        signal(SIGWINCH, on_winch);
}

void term_reset(void)
{
    stdout_plain = 0;
    shadow_valid = 0;
    plain_len = 0;
    out_len = 0;
    MACHINE_STATE(stdout_plain);
    MACHINE_STATE(active);
    MACHINE_STATE(raw_in);
    MACHINE_STATE(kbd_fd);
    MACHINE_STATE(screen_fd);
    MACHINE_STATE(saved_tio);
    MACHINE_STATE(shadow);
    MACHINE_STATE(shadow_valid);
    MACHINE_STATE(shadow_row);
    MACHINE_STATE(shadow_col);
    MACHINE_STATE(last_draw);
    MACHINE_STATE(term_rows);
    MACHINE_STATE(term_cols);
    MACHINE_STATE(too_small);
    MACHINE_STATE(view_top);
    MACHINE_STATE(notes);
    MACHINE_STATE(note_count);
    MACHINE_STATE(note_drawn);
    MACHINE_STATE(note_until);
    machine_state_hooks(0, term_taken);
}

int term_active(void)
{
    return active;
}

void term_plain_putc(uint8_t c)
{
    plain[plain_len++] = c;
    if (c == '\n' || plain_len == (int)sizeof plain)
        term_flush_plain();
}

void term_flush_plain(void)
{
    int at = 0;
    while (at < plain_len) {
        ssize_t n = write(screen_fd, plain + at, (size_t)(plain_len - at));
        if (n <= 0)
            break;
        at += (int)n;
    }
    plain_len = 0;
}

static void on_winch(int sig)
{
    resized = 1;
}

static void move_to(int row, int col)
{
    char b[32];
    snprintf(b, sizeof b, "\x1b[%d;%dH", row + 1, col + 1);
    emits(b);
}

static void add_note(const char *text)
{
    if (note_count && !strcmp(notes[note_count - 1], text))
        return;
    if (note_count == NOTES) {
        memmove(notes[0], notes[1], sizeof notes[0] * (NOTES - 1));
        note_count--;
    }
    snprintf(notes[note_count++], NOTE_LEN, "%s", text);
    note_drawn = 0;
}

/* A terminal that has grown to the screen's height: no word of its rows. */
static void drop_size_note(void)
{
    int kept = 0;
    for (int i = 0; i < note_count; i++)
        if (strncmp(notes[i], SIZE_NOTE, strlen(SIZE_NOTE)) != 0)
            memmove(notes[kept++], notes[i], sizeof notes[0]);
    note_count = kept;
}

/* A size change clears the terminal; the screen is drawn whole again.  A
 * short terminal shows the screen scrolled (view_at) and says so; a narrow
 * or tiny one says the screen does not fit until it does. */
static void take_size(void)
{
    struct winsize ws;
    resized = 0;
    if (ioctl(screen_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        term_rows = ws.ws_row;
        term_cols = ws.ws_col;
    }
    too_small = term_rows < MIN_ROWS || term_cols < SCREEN_COLS;
    view_top = 0;
    drop_size_note();
    note_drawn = term_rows > SCREEN_ROWS ? 0 : 2;       /* the note row is cleared too */
    if (term_rows < SCREEN_ROWS && !too_small) {
        char b[NOTE_LEN];
        snprintf(b, sizeof b, SIZE_NOTE "%d of the PC screen's %d rows: "
                 "the screen is drawn scrolled.", term_rows, SCREEN_ROWS);
        add_note(b);
    }
    shadow_valid = 0;
    shadow_row = shadow_col = -1;
    emits("\x1b[0m\x1b[H\x1b[2J");
    if (too_small) {
        char b[2][80];
        snprintf(b[0], sizeof b[0], "The PC screen is %dx%d; this terminal is %dx%d.",
                 SCREEN_COLS, SCREEN_ROWS, term_cols, term_rows);
        snprintf(b[1], sizeof b[1], "Make it larger to see the screen; the program runs on.");
        for (int i = 0; i < 2 && i < term_rows; i++) {
            int n = (int)strlen(b[i]);
            move_to(i, 0);
            emit(b[i], n < term_cols ? n : term_cols);     /* cut, never wrapped or scrolled */
        }
    }
}

/* The terminal row a note covers for a while; -1: it has a row of its own. */
static int overlay_row(void)
{
    return term_rows > SCREEN_ROWS ? -1 : term_rows - 1;
}

/* A short terminal shows the rows down to the last one in use and the
 * cursor's, as a terminal scrolls; a change of view draws it all again. */
static void view_at(void)
{
    if (term_rows >= SCREEN_ROWS)
        return;
    int row, col, need = last_used_row() + 1;
    sim_cursor(&row, &col);
    if (need < row + 1)
        need = row + 1;
    int top = need - term_rows;
    if (top < 0)
        top = 0;
    if (top != view_top) {
        view_top = top;
        shadow_valid = 0;
    }
}

/* The newest note: on the row below the screen when the terminal has one,
 * else over the last row for a few seconds. */
static void draw_note(uint64_t now)
{
    if (!note_count || note_drawn || too_small)
        return;
    const char *text = notes[note_count - 1];
    int n = (int)strlen(text);
    int width = term_cols - 1;
    if (n > width)
        n = width;
    int over = overlay_row();
    move_to(over < 0 ? SCREEN_ROWS : over, 0);
    emits(over < 0 ? "\x1b[0m\x1b[2K" : "\x1b[0;30;43m\x1b[2K");
    emit(text, n);
    emits("\x1b[0m");
    note_drawn = 1;
    if (over >= 0)
        note_until = now + NOTE_SHOW_US;
    shadow_row = -1;
}

/* The note over the last row has had its time: that row is drawn again. */
static void note_expire(uint64_t now)
{
    if (!note_drawn || overlay_row() < 0 || now < note_until)
        return;
    memset(shadow + (view_top + overlay_row()) * SCREEN_COLS * 2, 0xFF, SCREEN_COLS * 2);
    note_drawn = 2;             /* shown once: not again */
}

void term_note(const char *text)
{
    if (!active) {
        if (screen_fd >= 0)     /* never onto the caller's line */
            fprintf(stderr, "%s\n", text);
        return;
    }
    add_note(text);
    term_update(1);
}

void term_update(int force)
{
    term_flush_plain();
    if (!active)
        return;
    uint64_t now = clock_host_us();
    if (!force && now - last_draw < REDRAW_US)
        return;
    last_draw = now;
    if (resized)
        take_size();
    if (too_small) {
        flush_out();
        return;
    }
    note_expire(now);
    view_at();
    int over = note_drawn == 1 ? overlay_row() : -1;
    int row_at = -1, col_at = -1, attr_at = -1;
    for (int row = view_top; row < SCREEN_ROWS && row - view_top < term_rows; row++)
        for (int col = 0; col < SCREEN_COLS; col++) {
            int i = (row * SCREEN_COLS + col) * 2;
            uint8_t c = VIDEO_MEM[i], a = VIDEO_MEM[i + 1];
            if (shadow_valid && shadow[i] == c && shadow[i + 1] == a)
                continue;
            if (row - view_top == over)
                continue;       /* under the note for now */
            if (row_at < 0)
                emits("\x1b[?25l");    /* no cursor flitting over the cells drawn */
            if (row != row_at || col != col_at)
                move_to(row - view_top, col);
            if (a != attr_at) {
                emit_attr(a);
                attr_at = a;
            }
            emit_glyph(c);
            shadow[i] = c;
            shadow[i + 1] = a;
            row_at = row;
            col_at = col + 1;
        }
    shadow_valid = 1;
    draw_note(now);
    int row, col;
    sim_cursor(&row, &col);
    if (row_at >= 0 || row != shadow_row || col != shadow_col) {
        move_to(row > view_top ? row - view_top : 0, col);
        emits("\x1b[?25h");
        shadow_row = row;
        shadow_col = col;
    }
    flush_out();
}

static void raw_mode(void)
{
    struct termios t = saved_tio;
    t.c_iflag &= (tcflag_t)~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= (tcflag_t)~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(kbd_fd, TCSANOW, &t);
}

/* From a signal handler: the terminal as it was found, then the signal's
 * own end of the process. */
void term_die_of(int sig)
{
    if (raw_in)
        tcsetattr(kbd_fd, TCSANOW, &saved_tio);
    if (active && write(screen_fd, "\x1b[0m\x1b[?25h\r\n", 12) < 0) {}
    signal(sig, SIG_DFL);
    raise(sig);
}

/* A line the program wired to standard input after the start: the
 * keyboard and the screen are chosen again, as at the start they would
 * have been, so that no byte of the caller's is a key of the sysop's. */
void term_line_takes_stdin(void)
{
    if (raw_in)
        tcsetattr(kbd_fd, TCSANOW, &saved_tio);
    raw_in = 0;
    kbd_detach();
    if (kbd_fd > 2)
        close(kbd_fd);
    term_attach();
}

void term_attach(void)
{
    kbd_fd = kbd_source();
    if (kbd_fd >= 0 && isatty(kbd_fd) && tcgetattr(kbd_fd, &saved_tio) == 0) {
        raw_in = 1;
        raw_mode();
    }
    if (kbd_fd >= 0)
        kbd_attach(kbd_fd, raw_in);
    /* with the caller on standard output, the sysop's screen is the
     * terminal, or plain console output on standard error, unless that
     * is the caller's line too */
    screen_fd = !kbd_stdin_is_line() ? 1 : kbd_fd >= 0 ? kbd_fd : kbd_is_line(2) ? -1 : 2;
    active = isatty(screen_fd);
    stdout_plain = !active;
    if (active) {
        signal(SIGWINCH, on_winch);
        resized = 1;
        term_update(1);
    }
}

void term_suspend(void)
{
    term_flush_plain();
    if (active) {
        term_update(1);
        emits("\x1b[0m\x1b[2J\x1b[H\x1b[?25h");
        flush_out();
    }
    if (raw_in)
        tcsetattr(kbd_fd, TCSANOW, &saved_tio);
}

void term_resume(void)
{
    if (raw_in)
        raw_mode();
    if (active) {
        resized = 1;            /* the terminal may have changed meanwhile */
        term_update(1);
    }
}

/* The last row that holds something: a character or a coloured background. */
static int last_used_row(void)
{
    for (int row = SCREEN_ROWS - 1; row >= 0; row--)
        for (int col = 0; col < SCREEN_COLS; col++) {
            uint8_t c = sim_screen_char(row, col), a = sim_screen_attr(row, col);
            if ((c != ' ' && c != 0 && c != 0xFF) || (a & 0x70))
                return row;
        }
    return -1;
}

/* The terminal as it was found: colours reset, the cursor shown, on the
 * line after what the screen holds (so a last screen stays readable), and
 * the notes made while the screen was drawn repeated below it. */
void term_restore(void)
{
    term_flush_plain();
    if (active) {
        note_until = 0;         /* the last screen whole, the notes below it */
        term_update(1);
        int row, col;
        sim_cursor(&row, &col);
        int next = last_used_row() + 1;
        if (next < row + (col > 0))     /* the cursor stands below all: from there, as DOS goes on */
            next = row + (col > 0);
        if (too_small) {
            emits("\x1b[0m\x1b[H\x1b[2J");
        } else if (next - view_top < term_rows) {
            move_to(next > view_top ? next - view_top : 0, 0);
            emits("\x1b[0m\x1b[J");
        } else {
            move_to(term_rows - 1, 0);
            emits("\x1b[0m\r\n");
        }
        emits("\x1b[?25h");
        for (int i = 0; i < note_count; i++) {
            emits(notes[i]);
            emits("\r\n");
        }
        flush_out();
        signal(SIGWINCH, SIG_DFL);
        active = 0;
    }
    if (raw_in) {
        tcsetattr(kbd_fd, TCSANOW, &saved_tio);
        raw_in = 0;
    }
}
