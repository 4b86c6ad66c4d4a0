/* modules.cc -- LORD's module list 3RDPARTY.DAT, INFO.<node> and CHAIN.TXT, and a module's run with the port handed over. */
#include "host/host.h"

#include <stdio.h>
#include <string.h>

#include "files/files.h"
#include "door/door.h"
#include "game/game.h"
#include "pc/pc.h"

#define MODULE_LIST "3RDPARTY.DAT"
#define COMMAND_MAX 160
#define TAIL_MAX 126            /* what a DOS command tail holds */

char node_text[4];

#define NAME_MAX 80

static char entry_command[MODULES_MAX][COMMAND_MAX + 2];
static char entry_name[MODULES_MAX][NAME_MAX + 1];
static int16_t entries;

static const char *skip_blanks(const char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    return s;
}

/* Entries are two lines, the command line and the name LORD shows; blank
 * lines between entries are passed over.  The list is read a line at a
 * time, so a line of any length hides none after it: a command line too
 * long to keep is kept cut and refused when chosen, a name cut to 80. */
int16_t module_count(void)
{
    char command[COMMAND_MAX + 2];
    uint32_t len;
    entries = 0;
    int16_t h = pc_dos_open(MODULE_LIST, PC_READ);
    if (h < 0)
        return 0;
    struct line_reader r;
    reader_start(&r, h);
    while (entries < MODULES_MAX && reader_line(&r, command, sizeof command, &len)) {
        const char *start = skip_blanks(command);
        if (!*start)
            continue;
        char *name = entry_name[entries];
        if (!reader_line(&r, name, NAME_MAX + 1, &len))
            name[0] = 0;        /* the file ends without the name's line end */
        strcpy(entry_command[entries], start);     /* one byte past COMMAND_MAX: too long */
        if (!*skip_blanks(name)) {
            strncpy(name, start, NAME_MAX);
            name[NAME_MAX] = 0;
        }
        entries++;
    }
    pc_dos_close(h);
    return entries;
}

const char *module_name(int16_t k)
{
    return k >= 1 && k <= entries ? entry_name[k - 1] : "";
}

/* The command line with every * replaced by the node; -1 when it does not fit. */
static int16_t expand(const char *command, char *out, uint16_t cap)
{
    uint16_t n = 0;
    for (; *command; command++) {
        const char *piece = *command == '*' ? node_text : 0;
        uint16_t len = piece ? (uint16_t)strlen(piece) : 1;
        if (n + len >= cap)
            return -1;
        if (piece)
            memcpy(out + n, piece, len);
        else
            out[n] = *command;
        n = (uint16_t)(n + len);
    }
    out[n] = 0;
    return 0;
}

/* Writes a node file whole, or leaves none.  It is held while written,
 * and another node writing the same file (LORD's one CHAIN.TXT) is waited
 * for: on a file server two writers in compatibility mode refuse each
 * other. */
static int16_t write_whole(const char *name, const char *text, int n)
{
    int16_t h = hold_file(name);
    if (h < 0)
        return -1;
    int16_t w = pc_dos_write(h, text, (uint16_t)n);
    int16_t cut = pc_dos_write(h, text, 0);    /* what a longer file held before ends here */
    if (pc_dos_close(h) != 0 || w != n || cut != 0) {
        pc_dos_delete(name);    /* a cut file would send the module someone else */
        return -1;
    }
    return 0;
}

/* INFO.<node> as the module reads it: number, graphics level, name on line
 * 6; lines 3 to 5 hold the caller's BBS name, the node and the minutes left. */
static int16_t write_info(void)
{
    char name[12], text[128];
    snprintf(name, sizeof name, "INFO.%s", node_text);
    int n = snprintf(text, sizeof text, "%d\r\n%d\r\n%s\r\n%s\r\n%d\r\n%s\r\n", (int)player.number,
                     (int)player_info.graphics_level, caller_info.user_name, node_text,
                     (int)caller_info.minutes_granted, player.name);
    if (n < 0 || n >= (int)sizeof text)
        return -1;
    return write_whole(name, text, n);
}

/* CHAIN.TXT for a module that takes its caller from LORD's chain file,
 * from this call's drop file: record number, name (twice), security level,
 * ANSI, remote, the seconds left, the speed and the port on the lines of
 * the chain file's layout, the others as neutral values. */
static int16_t write_chain(void)
{
    char text[320];
    int32_t seconds = (int32_t)door_minutes_left() * 60;
    int16_t remote = !(caller_info.local_mode & 1);
    int n = snprintf(text, sizeof text,
                     "%d\r\n%s\r\n%s\r\n\r\n0\r\nM\r\n%d\r\n%s\r\n80\r\n24\r\n%d\r\n0\r\n0\r\n"
                     "%d\r\n%d\r\n%d\r\n\r\n\r\n\r\n%s\r\n%d\r\n",
                     (int)caller_info.record_number, caller_info.user_name, caller_info.user_name,
                     (int)player.gold, caller_info.start_date, (int)caller_info.security_level,
                     colour_flag ? 1 : 0, (int)remote, (int)(seconds > 0 ? seconds : 0),
                     caller_info.connect_speed, remote ? (int)caller_info.com_port : 0);
    if (n < 0 || n >= (int)sizeof text)
        return -1;
    return write_whole("CHAIN.TXT", text, n);
}

/* A caller who hung up inside the module: the module saw the carrier go
 * and took the modem off the hook itself.  One look at the carrier, and
 * the call ends at once, with nothing more sent and no second off-hook. */
static int16_t caller_gone(void)
{
    if ((caller_info.local_mode & 1) || com_carrier())
        return 0;
    remote_off = 1;
    exit_reason = door_exit_carrier;
    call_ending = 1;
    door_busy_out = 0;
    return 1;
}

void run_module(int16_t k)
{
    char line[COMMAND_MAX + 1], program[COMMAND_MAX + 1];
    if (k < 1 || k > entries)
        return;
    if (expand(entry_command[k - 1], line, sizeof line) != 0) {
        pl("`4  That place's command line is too long to run.");
        return;
    }
    uint16_t n = 0;
    while (line[n] && line[n] != ' ' && line[n] != '\t')
        n++;
    memcpy(program, line, n);
    program[n] = 0;
    const char *tail = line + n;
    if (strlen(tail) > TAIL_MAX) {
        pl("`4  That place's command line is too long to run.");
        return;
    }
    if (write_info() != 0 || write_chain() != 0) {
        pl("`4  The town scribe could not write your papers: you stay in town.");
        return;
    }

    nl();
    outstr("`2  You leave town for ");
    pl(module_name(k));
    int16_t rc = door_run(program, tail);
    if (caller_gone())
        return;
    line_count = 1;
    nl();
    if (rc != 0)
        pl("`4  The way there is closed today (the module could not be started).");
    else if (pc_dos_exit_code() != 0)
        pl("`4  You were turned back at the gate (the module could not start your visit).");
    pl("`2  You are back in town.");
    read_mail();
    show_news(0);
    pausescr();
}
