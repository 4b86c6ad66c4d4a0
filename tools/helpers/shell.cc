/* shell.cc -- a stand-in command interpreter: runs the command lines of a
 * file one after another, then ends dosemu2 with one program's exit code.
 *
 *   SHELL file        (as the kernel's SHELL= line: SHELL=C:\SHELL.COM C:\RUN.TXT)
 *
 * A line is a program with its arguments (the name as it stands, with its
 * extension: no search, no batch files), optionally ended by "> FILE", which
 * sends the program's standard output to the new file FILE; or "cls" (the
 * screen cleared by the BIOS, cursor at the top left), "X:" (the current
 * drive) or "cd PATH".  A "*" before a program marks the line whose exit code
 * is the run's; a program that cannot be run counts as exit code 255.  At the
 * end dosemu2 is told to stop with that code (its helper interrupt E6h,
 * AX=FFFFh, the code in BL); elsewhere the shell just ends with it. */
#include <string.h>
#include "pc/pc.h"

#define LINE_MAX 128

static char script[2048];

static int16_t dos(struct regs *r)
{
    pc_int(0x21, r);
    return (r->flags & PC_CF) ? -1 : 0;
}

static uint16_t data_segment(void)
{
    uint16_t ds;
    asm volatile("mov %%ds, %0" : "=r"(ds));
    return ds;
}

static void say(const char *a, const char *b)
{
    pc_dos_write(2, a, (uint16_t)strlen(a));
    pc_dos_write(2, b, (uint16_t)strlen(b));
    pc_dos_write(2, "\r\n", 2);
}

/* Standard output to a new file for one program: the old handle 1 is kept
 * as a duplicate and put back afterwards. */
static int16_t redirect(const char *file)
{
    int16_t h = pc_dos_create(file, 0);
    if (h < 0)
        return -1;
    struct regs r = {};
    r.ah = 0x45;                        /* duplicate handle 1 */
    r.bx = 1;
    if (dos(&r) < 0) {
        pc_dos_close(h);
        return -1;
    }
    int16_t saved = (int16_t)r.ax;
    r = {};
    r.ah = 0x46;                        /* handle 1 now names the file */
    r.bx = (uint16_t)h;
    r.cx = 1;
    dos(&r);
    pc_dos_close(h);
    return saved;
}

static void restore(int16_t saved)
{
    struct regs r = {};
    r.ah = 0x46;
    r.bx = (uint16_t)saved;
    r.cx = 1;
    dos(&r);
    pc_dos_close(saved);
}

static int16_t run(char *line)
{
    char *out = strchr(line, '>');
    if (out) {
        *out++ = 0;
        while (*out == ' ')
            out++;
        char *end = out + strlen(out);
        while (end > out && end[-1] == ' ')
            *--end = 0;
    }
    char *end = line + strlen(line);
    while (end > line && end[-1] == ' ')
        *--end = 0;
    char *tail = strchr(line, ' ');
    if (tail)
        *tail++ = 0;
    int16_t saved = -1;
    if (out && *out && (saved = redirect(out)) < 0) {
        say("cannot write ", out);
        return 255;
    }
    int16_t rc = pc_dos_exec(line, tail ? tail : "") == 0 ? pc_dos_exit_code() : 255;
    if (saved >= 0)
        restore(saved);
    if (rc == 255 && pc_dos_find(line, 0) != 0)
        say("no such program: ", line);
    return rc;
}

static int16_t builtin(char *line)
{
    struct regs r = {};
    if (!strcmp(line, "cls")) {
        pc_video_scroll_up(0, 0x07, 0, 0, 24, 79);
        pc_video_set_cursor(0, 0);
        return 1;
    }
    if (strlen(line) == 2 && line[1] == ':') {
        r.ah = 0x0e;
        r.dl = (uint8_t)((line[0] | 0x20) - 'a');
        dos(&r);
        return 1;
    }
    if (line[0] == 'c' && line[1] == 'd' && line[2] == ' ') {
        r.ah = 0x3b;
        r.ds = data_segment();
        r.dx = (uint16_t)(uintptr_t)(line + 3);
        if (dos(&r) < 0)
            say("no such folder: ", line + 3);
        return 1;
    }
    return 0;
}

int pc_main(int argc, char **argv)
{
    int16_t result = 0;
    if (argc < 2) {
        say("usage: SHELL file", "");
        result = 2;
    } else {
        int16_t h = pc_dos_open(argv[1], PC_READ);
        int16_t n = h < 0 ? -1 : pc_dos_read(h, script, sizeof script - 1);
        if (h >= 0)
            pc_dos_close(h);
        if (n < 0) {
            say("cannot read ", argv[1]);
            result = 2;
        }
        script[n < 0 ? 0 : n] = 0;
        for (char *p = script; *p;) {
            char line[LINE_MAX];
            size_t len = 0;
            while (p[len] && p[len] != '\r' && p[len] != '\n')
                len++;
            size_t keep = len < LINE_MAX - 1 ? len : LINE_MAX - 1;
            memcpy(line, p, keep);
            line[keep] = 0;
            p += len;
            while (*p == '\r' || *p == '\n')
                p++;
            int mark = line[0] == '*';
            char *cmd = line + mark;
            if (!*cmd || builtin(cmd))
                continue;
            int16_t rc = run(cmd);
            if (mark)
                result = rc;
        }
    }
    struct regs r = {};
    r.ax = 0xffff;
    r.bx = (uint16_t)result;
    if (pc_get_vector(0xe6) != 0)
        pc_int(0xe6, &r);
    return result;
}
