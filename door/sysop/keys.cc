/* keys.cc -- the sysop's function and Alt keys, the drop-file flags and the
 * sysop-next mark. */
#include "door/door.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/pc.h"

// Acts on the sysop's keys by the scan code in the key's high byte. A result of 1 makes local_key
// drop the key, and 0 lets it through to the module. Toggled flags are also patched into the drop
// file's image in memory, and a mark request is left in next_mark_request for door_next_mark.
int16_t speaker_quiet;
int16_t printer_flag, page_bell, caller_alarm;
int16_t next_mark_request = 2;

// Returns the inverse of value and writes it as "-1" or " 0" at offset; without an image, or with
// too short a one, only the result changes.
int16_t door_toggle_flag(int16_t value, uint16_t offset)
{
    int16_t v = value == 0;
    if (caller_info.drop_image && offset + 2u <= caller_info.drop_size) {
        caller_info.drop_image[offset] = v ? '-' : ' ';
        caller_info.drop_image[offset + 1] = v ? '1' : '0';
    }
    return v;
}

void door_next_mark(int16_t request)
{
    uint8_t mark;
    if (local_display != 1 || !caller_info.drop_image ||
        caller_info.drop_kind != pcboard_sys || caller_info.drop_size < 9)
        return;
    pc_video_set_cursor(23, 73);
    if (request == MARK_SHOW) {
        mark = caller_info.drop_image[8];
    } else {
        uint8_t shown = (uint8_t)pc_video_read();
        mark = next_mark_request == 0 ? 'N' : next_mark_request == 1 ? 'X' : ' ';
        // Asking for the mark already on screen takes it off: request 0 over a shown 'N' stores a
        // blank.
        if (mark == shown)
            mark = ' ';
        caller_info.drop_image[8] = mark;
    }
    pc_video_write(mark, mark == ' ' ? 0x70 : 0xF0, 1);
}

static void screen_display(void)
{
    local_display = door_toggle_flag(local_display, 0);
    if (!local_display) {
        uint8_t bottom = window_bottom;
        // At its usual value the screen guard would cut the scroll short of row 24.
        window_bottom = 24;             /* the status lines go too */
        pc_video_scroll_up(0, 7, 0, 0, 24, 79);
        window_bottom = bottom;
        pc_video_set_cursor(0, 0);
        refresh_due = 1;
        return;
    }
    pc_video_set_cursor(0, 0);
    if (door_texts && door_texts[door_text_display_on])
        door_local_write(door_texts[door_text_display_on]);
    door_status_clear();
    door_status_refresh();
}

static void ask_mark(int16_t request)
{
    next_mark_request = request;
    if (!local_display || status_busy)
        return;
    status_page = 5;
    door_status_draw();
    status_busy = 0;
}

int16_t door_sysop_key(uint16_t key)
{
    // Drops an earlier mark request; 2 stands for a blank.
    next_mark_request = 2;
    switch (key >> 8) {
    case SCAN_ALT_H: door_status_page(); return 1;
    case SCAN_F5: door_shell(); return 1;
    case SCAN_F8:
        exit_reason = door_exit_sysop;
        call_ending = 1;
        return 1;
    case SCAN_F9: screen_display(); return 1;
    case SCAN_F10: door_chat(); return 1;
    }
    // For these two kinds the keys below are not acted on and reach the module.
    if (caller_info.drop_kind == door_sys || caller_info.drop_kind == callinfo_bbs)
        return 0;
    switch (key >> 8) {
    case SCAN_ALT_X: ask_mark(1); return 1;
    case SCAN_ALT_N: ask_mark(0); return 1;
    case SCAN_F3:
        printer_flag = door_toggle_flag(printer_flag, 2);
        door_status_refresh();
        return 1;
    case SCAN_F7:
        caller_alarm = door_toggle_flag(caller_alarm, 6);
        // While this is set, door_beep leaves the speaker alone but still calls com_bell.
        speaker_quiet = caller_alarm;
        door_status_refresh();
        return 1;
    case SCAN_F4:
        page_bell = door_toggle_flag(page_bell, 4);
        door_status_refresh();
        return 1;
    }
    return 0;
}
