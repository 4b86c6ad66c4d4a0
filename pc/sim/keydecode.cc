/* keydecode.cc -- terminal bytes to BIOS key codes (scan code << 8 | character). */
#include <string.h>
#include "pc/sim/machine.h"

// Turns the front of a buffer of terminal bytes into one key code per call. sim_key_decode returns
// how many bytes it used, or 0 to ask for more; the caller drops the used bytes and calls again.
// Nothing is remembered between calls, so an unfinished sequence must be passed again from its
// ESC. Setting final says no more is expected, which settles a lone or cut-short ESC as the Escape
// key. Bytes used with a code of 0 mean input that yields no key.
#define ESC 0x1B

/* Scan codes of the US layout by letter, and by the other printable keys. */
static const uint8_t letter_scan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
// Runs in step with punct_scan, one scan code per character: '1' at index 1 and '!' at index 2
// both give 0x02. Change the two together.
static const char punct_keys[] = " 1!2@3#4$5%6^7&8*9(0)-_=+[{]};:'\"`~\\|,<.>/?";
static const uint8_t punct_scan[] = {
    0x39, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x05, 0x05, 0x06, 0x06, 0x07, 0x07,
    0x08, 0x08, 0x09, 0x09, 0x0A, 0x0A, 0x0B, 0x0B, 0x0C, 0x0C, 0x0D, 0x0D, 0x1A,
    0x1A, 0x1B, 0x1B, 0x27, 0x27, 0x28, 0x28, 0x29, 0x29, 0x2B, 0x2B, 0x33, 0x33,
    0x34, 0x34, 0x35, 0x35,
};

static uint16_t plain_key(uint8_t c)
{
    if (c >= 'a' && c <= 'z')
        return (uint16_t)(letter_scan[c - 'a'] << 8 | c);
    if (c >= 'A' && c <= 'Z')
        return (uint16_t)(letter_scan[c - 'A'] << 8 | c);
    // Must come before the control-letter range below, which would turn 8, 9, 10 and 13 into
    // Ctrl-H, Ctrl-I, Ctrl-J and Ctrl-M.
    switch (c) {
    case 13: case 10: return 0x1C0D;    /* a pipe's LF is Enter too */
    case 8: case 127: return 0x0E08;
    case 9: return 0x0F09;
    case ESC: return 0x011B;
    case 0: return 0x0300;
    }
    // Ctrl with a letter: byte 1 is Ctrl-A and gives 0x1E01.
    if (c >= 1 && c <= 26)
        return (uint16_t)(letter_scan[c - 1] << 8 | c);
    const char *p = c ? strchr(punct_keys, c) : 0;
    if (p)
        return (uint16_t)(punct_scan[p - punct_keys] << 8 | c);
    return c;                   /* no key of its own: the character alone */
}

// Alt keys carry a scan code and character 0: '1' gives 0x7800 and '9' gives 0x8000. A result of 0
// tells sim_key_decode that the ESC stands alone.
static uint16_t alt_key(uint8_t c)
{
    if (c >= 'a' && c <= 'z')
        return (uint16_t)(letter_scan[c - 'a'] << 8);
    if (c >= 'A' && c <= 'Z')
        return (uint16_t)(letter_scan[c - 'A'] << 8);
    if (c >= '1' && c <= '9')
        return (uint16_t)((0x78 + c - '1') << 8);
    if (c == '0')
        return 0x8100;
    return 0;
}

/* Final letters of ESC [ x and ESC O x. */
static uint16_t letter_final(uint8_t c)
{
    switch (c) {
    case 'A': return 0x4800;    /* up */
    case 'B': return 0x5000;    /* down */
    case 'C': return 0x4D00;    /* right */
    case 'D': return 0x4B00;    /* left */
    case 'H': return 0x4700;    /* home */
    case 'F': return 0x4F00;    /* end */
    case 'P': return 0x3B00;    /* F1-F4 */
    case 'Q': return 0x3C00;
    case 'R': return 0x3D00;
    case 'S': return 0x3E00;
    }
    return 0;
}

/* ESC [ n ~ */
static uint16_t tilde_key(int n)
{
    static const struct { uint8_t n; uint16_t code; } map[] = {
        {1, 0x4700}, {2, 0x5200}, {3, 0x5300}, {4, 0x4F00}, {5, 0x4900},
        {6, 0x5100}, {7, 0x4700}, {8, 0x4F00}, {11, 0x3B00}, {12, 0x3C00},
        {13, 0x3D00}, {14, 0x3E00}, {15, 0x3F00}, {17, 0x4000}, {18, 0x4100},
        {19, 0x4200}, {20, 0x4300}, {21, 0x4400}, {23, 0x8500}, {24, 0x8600},
    };
    for (unsigned i = 0; i < sizeof map / sizeof map[0]; i++)
        if (map[i].n == n)
            return map[i].code;
    return 0;
}

/* ESC [ ... : bytes used, 0 when more may come, -1 when it is no sequence. */
static int csi(const uint8_t *p, int n, uint16_t *code)
{
    int num = 0, first = -1, i = 2;
    if (n > 2 && p[2] == '[') {                 /* linux console F1-F5 */
        if (n < 4)
            return 0;
        *code = (p[3] >= 'A' && p[3] <= 'E') ? (uint16_t)((0x3B + p[3] - 'A') << 8) : 0;
        return 4;
    }
    // The limit of 16 bytes keeps a sequence that never ends from being waited for.
    for (; i < n && i < 16; i++) {
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            // Capped so that a long run of digits cannot overflow; 999 matches no entry in
            // tilde_key.
            num = num * 10 + (c - '0');
            if (num > 999)
                num = 999;
        } else if (c == ';') {
            if (first < 0)
                first = num;
            num = 0;
        } else if (c >= 0x40 && c <= 0x7E) {
            // Only the first parameter counts, so ESC [ 1 ; 5 C is a plain right arrow, its
            // modifier dropped.
            if (first < 0)
                first = num;
            *code = c == '~' ? tilde_key(first) : letter_final(c);
            return i + 1;
        } else if (c < 0x20 || c > 0x3F) {
            return -1;
        }
    }
    return i >= 16 ? -1 : 0;
}

/* A terminal sends the PC's letters in UTF-8: é arrives as C3 A9 and is the
 * PC's key 82h, as a keyboard of the country types it.  A character the PC
 * has no glyph for is no key.  -1 when the bytes are no UTF-8 sequence:
 * they are keys of their own then. */
static int utf8_key(const uint8_t *p, int n, int final, uint16_t *code)
{
    int len = p[0] < 0xE0 ? 2 : 3;
    for (int i = 1; i < len; i++) {
        if (i >= n)
            return final ? -1 : 0;
        if ((p[i] & 0xC0) != 0x80)
            return -1;
    }
    uint16_t u = len == 2 ? (uint16_t)((p[0] & 0x1F) << 6 | (p[1] & 0x3F))
                          : (uint16_t)((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    if (u < 0x80)
        return -1;              /* an overlong form is no character */
    *code = sim_cp437_byte(u);
    return len;
}

int sim_key_decode(const uint8_t *p, int n, int final, uint16_t *code)
{
    *code = 0;
    if (n <= 0)
        return 0;
    if (p[0] == 13 && n > 1 && p[1] == 10) {
        *code = 0x1C0D;
        return 2;
    }
    if (p[0] == 3) {            /* the host's Ctrl-C: the PC's Ctrl-Break */
        *code = SIM_KEY_BREAK;
        return 1;
    }
    if (p[0] >= 0xC2 && p[0] < 0xF0) {
        int used = utf8_key(p, n, final, code);
        if (used >= 0)
            return used;
    }
    if (p[0] != ESC) {
        *code = plain_key(p[0]);
        return 1;
    }
    if (n == 1) {
        if (!final)
            return 0;
        *code = 0x011B;
        return 1;
    }
    int used = -1;
    if (p[1] == '[') {
        used = csi(p, n, code);
    } else if (p[1] == 'O') {
        if (n < 3)
            used = 0;
        else {
            *code = letter_final(p[2]);
            used = 3;
        }
    } else if (alt_key(p[1])) {
        *code = alt_key(p[1]);
        return 2;
    }
    if (used == 0 && !final)
        return 0;
    if (used > 0)
        return used;
    *code = 0x011B;             /* an Escape, and what follows is typed on its own */
    return 1;
}
