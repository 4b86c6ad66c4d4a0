/* status.cc -- the sysop's two status lines: caller, key help, port. */
#include <stdio.h>
#include <string.h>
#include "door/door.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/pc.h"

// Paints rows 23 and 24 of the local screen, counted from 0, with the page that status_page picks:
// caller, help, port or blank. The public calls go through door_status_draw, which saves the
// cursor, text_attr and colour_flag, opens the full window, paints and puts them back. status_busy
// is 1 while it paints, and the other entry points test it first, so that one draw does not start
// inside another. Page functions write on from where the cursor stands, so the order of their puts
// is the layout.
int16_t status_page = 1;
volatile int16_t status_busy;

static void at(uint8_t row, uint8_t col)
{
    pc_video_set_cursor(row, col);
}

static void put(const char *s)
{
    door_local_write(s);
}

/* Blanks up to (not including) column col of row, 0-based. */
static void pad_to(uint8_t row, uint8_t col)
{
    uint8_t r, c;
    for (;;) {
        pc_video_get_cursor(&r, &c);
        // Text that already passed col, or wrapped to another row, gets no blanks; what follows
        // just moves along.
        if (r != row || c >= col)
            return;
        door_local_putc(' ');
    }
}

static void put_attr(uint8_t row, uint8_t col, const char *s, uint8_t attr)
{
    uint8_t keep = text_attr;
    at(row, col);
    text_attr = attr;
    put(s);
    text_attr = keep;
}

static void page_caller(void)
{
    const struct caller_record *c = &caller_info;
    char text[8];

    door_time_text(caller_info.now_text);
    if (c->drop_kind != generic_sys) {
        put("(");
        put(c->connect_speed);
        put(c->error_corrected && !c->local_mode ? "E) " : ") ");
    }
    put(c->record_number == 1 ? "SYSOP" : c->user_name);
    if (c->city[0]) {
        put(" - ");
        put(c->city);
    }
    // The clock, a blank, a five-character logon_time and a blank take 68 + 12 = 80 columns, so
    // the cursor wraps and start_date opens row 24 without a call to at.
    pad_to(23, 68);
    memcpy(text, c->now_text, 5);
    text[5] = 0;
    put(text);
    put(" ");
    put(c->logon_time);
    put(" ");

    put(c->start_date);
    if (c->drop_kind != generic_sys && c->drop_kind != pcboard_sys) {
        put("  Sec=");
        if (c->drop_kind == drop_none) {
            snprintf(text, sizeof text, "%u", (unsigned)c->security_level);
            put(text);
        } else {
            put(c->security_text);
        }
    }
    put("          ");
    if (c->drop_kind != door_sys && c->drop_kind != callinfo_bbs &&
        c->drop_kind != dorinfo_def) {
        if (caller_alarm)
            put("(A)");
        if (page_bell)
            put("(B)");
        if (printer_flag)
            put("(P)");
    }
    pad_to(24, 45);
    put("ALT-H=Help");
    if (door_module_name) {
        size_t n = strlen(door_module_name);
        // Ends the name in column 78 and leaves the screen's last cell alone, since filling it
        // would scroll: 12 letters start at 79 - 12 = 67. A length of 79 or more gives 0, and
        // pad_to then adds nothing.
        pad_to(24, (uint8_t)(n < 79 ? 79 - n : 0));
        put(door_module_name);
    }
    door_next_mark(next_mark_request == 0 || next_mark_request == 1 ?
                   next_mark_request : MARK_SHOW);
}

static void page_help(void)
{
    put(" Alt ->  N=Next X=DOS H=Com port status");
    at(24, 2);
    put(" F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat");
}

/* Whether the port page shows FLOW: the caller's Ctrl-S and Ctrl-Q come at
 * interrupt time, and the page follows them from the main line. */
static int16_t flow_shown;

void door_status_watch(void)
{
    // page_port keeps what it painted in flow_shown, so a change of tx_held seen here costs one
    // redraw, and the other pages are left alone.
    if (status_page == 3 && local_display && !status_busy && flow_shown != (tx_held != 0))
        door_status_draw();
}

static void page_port(void)
{
    const struct caller_record *c = &caller_info;
    char lines[15];

    if (!(c->local_mode & 1) && port_config.port_open)
        com_modem_status();
    put(" DTE Baud: ");
    put(c->dte_speed);
    at(23, 19);
    put(" ErrCorr: ");
    put(c->error_corrected ? "Yes" : "No");
    at(24, 2);
    put(" Carrier : ");
    put(c->connect_speed);
    at(24, 19);
    put(" Uart   : ");
    if (c->connect_speed[0] == 'L')
        put("N/A");
    else if (driver_kind() == com_uart && fifo_burst == 15)
        put("16550A FIFO enabled");
    else
        put("8250/16450");

    // Fourteen characters and the NUL fill lines exactly; offsets 6 and 13 are the blanks that
    // take the digits.
    strcpy(lines, " CTS:   DCD:  ");
    // The sense is turned round: 1 means sending is not blocked. A local call shows 0 whatever
    // cts_blocked holds.
    lines[6] = (char)('0' + (cts_blocked == 0 && !(c->local_mode & 1)));
    lines[13] = (char)('0' + (dcd_state != 0));
    at(23, 49);
    put(lines);
    strcpy(lines, " DSR:   DTR:  ");
    lines[6] = (char)('0' + (dsr_state != 0));
    lines[13] = (char)('0' + (dtr_state != 0));
    at(24, 49);
    put(lines);
    // Read once, as tx_held can change at interrupt time: the word, its colour and the value
    // door_status_watch compares then agree.
    flow_shown = tx_held != 0;
    put_attr(24, 66, flow_shown ? "FLOW" : "    ", flow_shown ? 0xF0 : text_attr);
    if ((tx_overflows & 0xFF) || (tx_waiting && tx_count >= 1024))
        put_attr(23, 66, "TQUEUE FULL", 0xF0);
    else                            /* a redraw while output waited may have shown it */
        put_attr(23, 66, "           ", text_attr);
    if (rx_lost) {                  /* overruns and bytes with line errors */
        // The cap keeps a blank after LOST, and the nine characters end in column 78: a count of
        // 20000 shows as LOST 9999.
        snprintf(lines, sizeof lines, "LOST%5u", rx_lost > 9999 ? 9999 : rx_lost);
        put_attr(24, 70, lines, 0xF0);
    }
}

static void page_blank(void)
{
    static const char blanks[] = "                                        "
                                 "                                       ";
    at(23, 0);
    put(blanks);
    put(" ");
    at(24, 0);
    put(blanks);
    pc_video_write(' ', 0x70, 1);   /* the last cell, without a scroll */
}

void door_status_draw(void)
{
    int16_t colours = colour_flag;
    uint8_t row, col, attr = text_attr;

    colour_flag = 1;
    pc_video_get_cursor(&row, &col);
    status_busy = 1;
    door_window_full();
    text_attr = 0x70;
    if (status_page != 6) {
        at(23, 0);
        if (caller_info.drop_kind != generic_sys && !caller_info.pcboard_old_layout)
            text_attr = 0x0B;
        put(caller_info.node_text);
        if (caller_info.node_text[0])
            put(" ");
        text_attr = 0x70;
    }
    switch (status_page) {
    case 2: page_help(); break;
    case 3: page_port(); break;
    case 5:
        status_page = 1;
        door_next_mark(next_mark_request);
        break;
    case 6: page_blank(); break;
    default:
        status_page = 1;
        page_caller();
        break;
    }
    door_window_status();
    status_busy = 0;
    pc_video_set_cursor(row, col);
    text_attr = attr;
    colour_flag = colours;
}

void door_status_refresh(void)
{
    if (!status_busy && local_display) {
        status_page = 1;
        door_status_draw();
    }
    // Cleared even when nothing was drawn, so a refresh that met a busy or hidden status line is
    // dropped, not kept for later.
    refresh_due = 0;
}

static void draw_blank(void)
{
    int16_t page = status_page;
    status_page = 6;
    door_status_draw();
    status_page = page;
}

void door_status_clear(void)
{
    if (!local_display || status_busy)
        return;
    draw_blank();
    refresh_due = 0;
    status_busy = 0;
}

void door_status_page(void)
{
    if (status_busy || !local_display)
        return;
    // The pages do not write every cell, so without this the old page would show through the gaps.
    draw_blank();
    // draw_blank has put the old page number back, so this counts on from it. After 3 comes 4,
    // which has no case of its own; the default turns it into 1, and the cycle is 1, 2, 3, 1.
    status_page++;
    door_status_draw();
    status_busy = 0;
}
