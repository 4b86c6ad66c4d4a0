/* text.cc -- the colour-code writer, the line count with its pause, and the key waits. */
#include "game/game.h"

#include <stdio.h>
#include <string.h>

#include "door/door.h"
#include "pc/pc.h"

// Writes text to the caller one character at a time, treating a back-quote and the character after
// it as a command. outstr feeds outchr, which remembers a pending back-quote in change_color, so a
// code may even be split over two calls. code then sets a colour or goes back into nl, pausescr or
// outstr. nl keeps the line count that brings on the pause, and the key waits give 0 once the call
// is ending.
#define BACKQUOTE 96
#define MORE_TEXT "<MoRE>"
#define PAGE_LINES 24           /* nl pauses when the count reaches it */

int16_t change_color;
int16_t line_count = 1;
static int16_t in_name;         /* writing the player's name for `g */

/* The colour that follows a back-quote, or -1 when the character is no colour. */
static int16_t colour_of(uint8_t c)
{
    static const char bright[] = "!@#$%";
    if (c >= '0' && c <= '9')
        return c - '0';
    // strchr also finds the closing NUL, so a zero byte has to be ruled out by the test of c. For
    // '%' the index is 4, which gives colour 15.
    const char *p = strchr(bright, c);
    if (c && p)
        return (int16_t)(11 + (p - bright));
    return -1;
}

static void player_name_code(void)
{
    char buf[PLAYER_NAME_MAX + 4];
    if (in_name)                /* a name that holds `g would write itself forever */
        return;
    // The name may change the colour, so `2 follows it to put the text back to colour 2.
    snprintf(buf, sizeof buf, "%s`2", player_info.player_name);
    in_name = 1;
    outstr(buf);
    in_name = 0;
}

static void code(uint8_t c)
{
    int16_t colour = colour_of(c);
    if (colour >= 0) {
        ansic(colour);
        return;
    }
    switch (c) {
    case 'n': nl(); break;
    case 'g': player_name_code(); break;
    case 'e': ansic(2); break;
    case 'c': clear_screen(); nl(); break;
    case 'p': nl(); pausescr(); break;
    default: break;             /* unknown codes are swallowed */
    }
}

void outchr(uint8_t c)
{
    if (change_color) {
        // Cleared before code runs, because code writes through outchr again and its first
        // character would be swallowed as another code.
        change_color = 0;
        code(c);
    } else if (c == BACKQUOTE) {
        change_color = 1;
    } else {
        door_putc(c);
    }
}

/* outchr of each character; the text between two codes goes to the door
 * layer in one write. */
void outstr(const char *s)
{
    while (*s) {
        uint16_t n = 0;
        while (!change_color && s[n] && s[n] != BACKQUOTE)
            n++;
        if (n) {
            door_write(s, n);
            s += n;
        } else {
            outchr((uint8_t)*s++);
        }
    }
}

void prt(const char *s)
{
    outstr(s);
}

void pl(const char *s)
{
    outstr(s);
    nl();
}

void nl(void)
{
    line_count++;
    outstr("\r\n");
    // From a count of 1, the 23rd line end makes 24 and pauses. pausescr itself writes no line
    // end, so it cannot come back here.
    if (line_count == PAGE_LINES) {
        pausescr();
        line_count = 1;
    }
}

void clear_screen(void)
{
    line_count = 1;
    door_cls();
}

void ansic(int16_t n)
{
    if (player_info.graphics_level < 3)
        return;
    // Code 0 stands for colour 10; 10 itself and anything above 15 change nothing.
    if (n == 0)
        door_colour(10);
    else if ((n >= 1 && n <= 9) || (n >= 11 && n <= 15))
        door_colour(n);
}

int16_t pausescr(void)
{
    ansic(2);
    outstr(MORE_TEXT);
    getkey();
    // Six backspaces wipe the six characters of the prompt, so the next text starts where it
    // stood.
    for (uint16_t i = 0; i < sizeof MORE_TEXT - 1; i++)
        backspace();
    return sizeof MORE_TEXT - 1;
}

void backspace(void)
{
    outstr("\b \b");
}

uint8_t upcase(uint8_t c)
{
    return (c >= 'a' && c <= 'z') ? (uint8_t)(c - 'a' + 'A') : c;
}

uint8_t getkey(void)
{
    for (;;) {
        if (call_ending)
            return 0;
        uint16_t k = door_inkey();
        // A key whose low byte is zero is dropped and the wait goes on.
        if (k & 0xFF)
            return (uint8_t)(k & 0xFF);
        if (k == 0 && !call_ending)
            pc_idle();
    }
}

uint8_t onek(const char *allowed)
{
    uint8_t c;
    // Keys are compared as capitals, so allowed must hold capitals. A 0 from getkey ends the loop
    // too, as strchr would match it to the closing NUL.
    do
        c = upcase(getkey());
    while (c && !strchr(allowed, c));
    // The caller has just answered, so a new page starts here; done before nl, which might
    // otherwise pause.
    line_count = 1;
    if (c)
        outchr(c);
    nl();
    return c;
}

void choice_prompt(const char *title)
{
    char buf[CFG_TEXT_MAX + 8];
    snprintf(buf, sizeof buf, "`3 %s`n", title);
    pl(buf);
    outstr(" `0Your choice, `5`g`0:`% ");
}

/* DOS's console moves down at LF and back to column 1 only at CR: each
 * line end goes out as CR LF. */
void local_say(const char *s)
{
    const char *p = s;
    for (; *p; p++)
        if (*p == '\n' && (p == s || p[-1] != '\r')) {
            pc_dos_write(1, s, (uint16_t)(p - s));
            pc_dos_write(1, "\r\n", 2);
            s = p + 1;
        }
    pc_dos_write(1, s, (uint16_t)(p - s));
}
