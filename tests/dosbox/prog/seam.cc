/* seam.cc -- exercises the machine seam: hooks that answer calls, files, formatting, screen.
 * Written with nothing but pc.h, so that both machines can run it and match. */
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include "pc/pc.h"

static pc_vector old21, old10;
/* Initialised data of a strong alignment after constants of another size:
 * their file offsets and addresses must stay in step. */
static const char odd_constant[] = "abc";
static int16_t aligned_table[4] __attribute__((aligned(32))) = {11, 22, 33, 44};
static uint16_t passed21;

static int16_t out = 1;

static void say(const char *fmt, int a, int b)
{
    char line[96];
    int n = snprintf(line, sizeof line, fmt, a, b);
    pc_dos_write(out, line, (uint16_t)n);
}

/* Opens of "ANSWER.*" are answered here, from the name DOS would see at DS:DX. */
static void on_dos(struct regs *r)
{
    if (r->ah == 0x3d && pc_peekb(r->ds, r->dx) == 'A') {
        char c = (char)pc_peekb(r->ds, r->dx + 7);
        if (c == 'E') {
            r->ax = PC_EACCES;
            r->flags |= PC_CF;
        } else {
            r->ax = 77;
            r->flags &= ~PC_CF;
        }
        return;
    }
    passed21++;
    pc_chain(old21, r);
}

/* A teletype '#' is swallowed; everything else reaches the BIOS. */
static void on_video(struct regs *r)
{
    if (r->ah == 0x0e && r->al == '#')
        return;
    pc_chain(old10, r);
}

/* Sees the flags it is called with, and answers with the carry turned over. */
static uint16_t seen_flags;
static void on_flags(struct regs *r)
{
    seen_flags = r->flags & (PC_CF | PC_ZF);
    r->flags ^= PC_CF;
}

/* A handler reached through the chain gets the flags of the block, as INT
 * would push them, whatever the flags of the code that chains. */
static void chained_flags(void)
{
    pc_vector v = pc_make_vector(on_flags);
    for (uint16_t pattern = 0; pattern < 2; pattern++) {
        struct regs r = {};
        r.flags = pattern ? PC_CF | PC_ZF : 0;
        pc_chain(v, &r);
        say("chained flags %x back %x\r\n", seen_flags, r.flags & (PC_CF | PC_ZF));
    }
}

static void hooks(void)
{
    old21 = pc_get_vector(0x21);
    old10 = pc_get_vector(0x10);
    pc_set_vector(0x21, pc_make_vector(on_dos));
    pc_set_vector(0x10, pc_make_vector(on_video));
    /* The carry of an answered call reaches the caller both ways. */
    int16_t denied = pc_dos_open("ANSWER.E", PC_READ);
    int16_t given = pc_dos_open("ANSWER.G", PC_READ);
    int16_t missing = pc_dos_open("NOFILE.X", PC_READ);
    say("answered open: %d %d\r\n", denied, given);
    say("passed open: %d, calls passed on %d\r\n", missing, passed21 > 0);
    const char *text = "a#b#c\r\n";
    for (const char *p = text; *p; p++)
        pc_video_teletype((uint8_t)*p);
    pc_set_vector(0x10, old10);
    pc_set_vector(0x21, old21);
    say("restored %d %d\r\n", pc_get_vector(0x21) == old21, pc_get_vector(0x10) == old10);
    chained_flags();
}

static void files(void)
{
    static const char data[] = "0123456789ABCDEFGHIJ";
    char buf[32] = {0};
    int16_t h = pc_dos_create("SEAM.TMP", 0);
    int a = pc_dos_write(h, data, 20);
    say("create %d write %d\r\n", h > 0, a);
    a = (int)pc_dos_seek(h, 0, PC_SEEK_END);
    say("seek end %d, length %d\r\n", a, (int)pc_dos_length(h));
    a = (int)pc_dos_seek(h, 5, PC_SEEK_SET);
    say("seek set %d, cur %d\r\n", a, (int)pc_dos_seek(h, 3, PC_SEEK_CUR));
    a = pc_dos_read(h, buf, 4);
    say("read %d at 8: %c\r\n", a, buf[0]);
    a = (int)pc_dos_length(h);
    say("length %d keeps position %d\r\n", a, (int)pc_dos_seek(h, 0, PC_SEEK_CUR));
    pc_dos_seek(h, 0, PC_SEEK_END);
    a = pc_dos_read(h, buf, 4);
    say("read at end %d, close %d\r\n", a, pc_dos_close(h));
    a = pc_dos_close(h);
    say("close again %d, find %d\r\n", a, pc_dos_find("SEAM.TMP", 0));
    h = pc_dos_open("SEAM.TMP", PC_RDWR | PC_DENY_NONE);
    pc_dos_seek(h, 0, PC_SEEK_END);
    a = pc_dos_write(h, "KL", 2);
    say("append %d, length %d\r\n", a, (int)pc_dos_length(h));
    pc_dos_close(h);
    h = pc_dos_open("SEAM.TMP", PC_READ);
    a = pc_dos_write(h, "MN", 2);
    say("write on read-only handle %d, length %d\r\n", a, (int)pc_dos_length(h));
    pc_dos_close(h);
    h = pc_dos_create("SEAM.TMP", 0);
    say("create truncates: length %d\r\n", (int)pc_dos_length(h), 0);
    pc_dos_close(h);
    a = pc_dos_delete("SEAM.TMP");
    say("delete %d, again %d\r\n", a, pc_dos_delete("SEAM.TMP"));
    a = pc_dos_find("SEAM.TMP", 0);
    say("find missing %d, open missing %d\r\n", a, pc_dos_open("SEAM.TMP", PC_READ));
    a = pc_dos_open("NODIR\\X.DAT", PC_READ);
    say("open in missing folder %d, find hidden %d\r\n", a, pc_dos_find("HIDDEN.DAT", PC_ATTR_HIDDEN));
}

static void formats(void)
{
    char buf[64];
    struct { const char *fmt; int v; } ints[] = {
        {"[%d]", -42}, {"[%5d]", 42}, {"[%-5d]", 42}, {"[%05d]", -42}, {"[%u]", 65535},
        {"[%x]", 0xbeef}, {"[%04x]", 0xa}, {"[%c]", 'Q'}, {"[%3c]", 'Q'}, {"[%%]", 0},
    };
    for (unsigned i = 0; i < sizeof ints / sizeof ints[0]; i++) {
        snprintf(buf, sizeof buf, ints[i].fmt, ints[i].v);
        pc_dos_write(1, buf, (uint16_t)strlen(buf));
    }
    snprintf(buf, sizeof buf, "[%ld][%lu]", (long)(-2147483647 - 1), (unsigned long)0xffffffffu);
    pc_dos_write(1, buf, (uint16_t)strlen(buf));
    snprintf(buf, sizeof buf, "[%s|%6s|%-6s|%.2s]\r\n", "ab", "ab", "ab", "abc");
    pc_dos_write(1, buf, (uint16_t)strlen(buf));
    int n = snprintf(buf, 6, "%s", "truncated");
    say("\r\ncut: %d ", n, 0);
    pc_dos_write(1, buf, (uint16_t)strlen(buf));
    say(" atoi %d %d\r\n", atoi("  -123x"), atoi("+7"));
}

static void screen(void)
{
    pc_video_scroll_up(0, 0x07, 0, 0, 24, 79);
    pc_video_set_cursor(2, 10);
    pc_video_write('X', 0x1e, 3);
    pc_video_teletype('>');
    uint8_t row, col;
    pc_video_get_cursor(&row, &col);
    pc_video_set_cursor(2, 11);
    uint16_t cell = pc_video_read();
    say("cursor %d,%d ", row, col);
    say("cell %x %x\r\n", cell & 0xff, cell >> 8);
    pc_video_scroll_up(1, 0x70, 5, 0, 6, 79);

    /* The string write through a hook of the program's, which passes it
     * on with ES:BP: past the row's end it goes on at the next row, and
     * CR and LF act as they do for the teletype. */
    old10 = pc_get_vector(0x10);
    pc_set_vector(0x10, pc_make_vector(on_video));
    pc_video_write_text(9, 76, "abcdef", 6, 0x2f);
    pc_video_get_cursor(&row, &col);
    say("string %d,%d ", row, col);
    pc_video_write_text(12, 5, "12\r\n34", 6, 0x1e);
    pc_video_get_cursor(&row, &col);
    say("%d,%d\r\n", row, col);
    pc_set_vector(0x10, old10);
}

int pc_main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "SCREEN")) {
        out = pc_dos_create("SCREEN.TXT", 0);  /* the screen shows only what is drawn */
        screen();
        pc_dos_close(out);
        return 0;
    }
    say("initialised data %d %d", aligned_table[0], aligned_table[3]);
    say(" %d\r\n", odd_constant[2], 0);
    hooks();
    files();
    formats();
    return 5;
}
