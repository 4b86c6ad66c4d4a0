/* pcboard.cc -- PCBoard's drop file, both layouts, read by offset from its image. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "door/door.h"
#include "door/caller/lines.h"
#include "door/caller/pcboard.h"
#include "pc/pc.h"

/* Every read goes through these: a byte the file lacks reads as absent
 * (0 for numbers, the end of a text). */
static int16_t have(uint16_t off) { return off < caller_info.drop_size; }
static uint8_t byte_at(uint16_t off) { return have(off) ? caller_info.drop_image[off] : 0; }
static int16_t flag_at(uint16_t off) { return byte_at(off) & 1; }
static uint16_t word_at(uint16_t off) { return byte_at(off) | (uint16_t)byte_at(off + 1) << 8; }

/* Up to width bytes from off; with stop_blank, only those before the first blank. */
static void text_at(char *dst, uint16_t off, uint16_t width, int16_t stop_blank)
{
    uint16_t n = 0;
    while (n < width && have(off + n)) {
        uint8_t c = caller_info.drop_image[off + n];
        if (stop_blank && c == ' ')
            break;
        dst[n++] = (char)c;
    }
    dst[n] = 0;
    door_clean_text(dst);
}

/* The 25-byte full name: up to three blank-separated words, one blank
 * between them; a word whose blank is the field's last byte ends it. */
static void name_at(uint16_t off)
{
    char *out = caller_info.user_name;
    uint16_t len = have(off) ? caller_info.drop_size - off : 0;
    if (len > 25)
        len = 25;
    const uint8_t *f = len ? caller_info.drop_image + off : 0;
    uint16_t pos = 0, n = 0;
    for (int16_t word = 0; word < 3; word++) {
        if (word) {
            out[n++] = ' ';
            pos++;                      /* over the blank that ended the last word */
        }
        while (pos < len && f[pos] != ' ')
            out[n++] = (char)f[pos++];
        if (pos + 1 >= len)
            break;                      /* no blank, or nothing behind it */
    }
    out[n] = 0;
    door_clean_text(out);
}

static void graphics(int16_t on)
{
    colour_flag = on;
    ansi_flag |= on;
}

static void read_newer(void)
{
    caller_info.error_corrected = flag_at(9);
    uint8_t g = byte_at(11);
    if (have(11) && g != '7')
        graphics(g & 1);
    text_at(caller_info.dte_speed, 13, 5, 1);
    text_at(caller_info.connect_speed, 18, 5, 1);
    caller_info.record_number = (int16_t)word_at(23);
    text_at(caller_info.logon_time, 56, 5, 0);
    caller_info.time_allowed = (int16_t)word_at(61);
    caller_info.time_credit = (int16_t)word_at(PCB_NEW_CREDIT);
    name_at(84);
    caller_info.minutes_granted = (int16_t)word_at(PCB_NEW_MINUTES);
    uint16_t node = byte_at(111);
    if (caller_info.drop_size > PCB_BASE_SIZE || node == 255)
        node = word_at(caller_info.drop_size - 2);  /* the file's last two bytes */
    snprintf(caller_info.node_text, sizeof caller_info.node_text, "%u", (unsigned)node);
    text_at(caller_info.event_time, 112, 5, 0);
    caller_info.event_active = flag_at(117);
    caller_info.event_slides = flag_at(119);
    caller_info.com_port = have(125) ? (uint8_t)(byte_at(125) - '0') : 0;
    if (caller_info.drop_size > PCB_BASE_SIZE) {
        int16_t ansi = flag_at(128);
        caller_info.ansi_capable |= ansi;
        ansi_flag |= ansi;
    }
}

static void read_older(void)
{
    char *speed = caller_info.connect_speed;
    memset(speed, 0, sizeof caller_info.connect_speed);
    text_at(speed, 10, 4, 1);
    if (speed[0] == 'L') {
        speed[4] = 'l';                 /* Loca becomes Local */
        speed[5] = 0;
        caller_info.com_port = 0;
    } else {
        caller_info.com_port = 1;
    }
    name_at(14);
    if (have(56) && !(byte_at(56) == '7' && byte_at(57) == 0))
        graphics(byte_at(56) & 1);
    caller_info.record_number = (int16_t)word_at(70);
    if (have(79)) {                     /* seconds; the minutes held inside 16 bits */
        int32_t minutes = door_mbf_whole(caller_info.drop_image + 76) / 60;
        caller_info.time_allowed = (int16_t)(minutes > 32767 ? 32767 :
                                             minutes < -32768 ? -32768 : minutes);
    }
    text_at(caller_info.logon_time, 84, 5, 0);
    caller_info.time_credit = (int16_t)word_at(PCB_OLD_CREDIT);
    caller_info.error_corrected = flag_at(125);
    caller_info.pcboard_old_layout = 1;
    memcpy(caller_info.node_text, "     ", 6);
}

int16_t door_read_pcboard(const char *path)
{
    int16_t h = pc_dos_open(path, PC_RDWR | PC_DENY_ALL);
    if (h < 0)
        return door_err_drop_open;
    caller_info.drop_handle = h;
    int32_t size = pc_dos_length(h);
    if (size < 0)
        return door_err_drop_read;
    if (size > 0x7FFF) {                /* more than one read or block takes */
        pc_dos_close(h);
        return door_err_no_memory;
    }
    caller_info.drop_image = (uint8_t *)malloc(size ? (uint16_t)size : 1);
    if (!caller_info.drop_image) {
        pc_dos_close(h);
        return door_err_no_memory;
    }
    caller_info.drop_size = (uint16_t)size;
    if (size && pc_dos_read(h, caller_info.drop_image, (uint16_t)size) != size)
        return door_err_drop_read;
    pc_dos_seek(h, 0, PC_SEEK_SET);     /* the write-back writes from here */

    caller_info.drop_kind = pcboard_sys;
    local_display = flag_at(0);
    printer_flag = flag_at(2);
    page_bell = flag_at(4);
    caller_alarm = flag_at(6);

    int16_t blank = 1;
    for (uint16_t i = 9; i < 29; i++)
        if (byte_at(i) != ' ' && have(i))
            blank = 0;
    if (blank)
        return door_err_drop_read;

    if (byte_at(PCB_LAYOUT_MARK) == ':')
        read_newer();
    else
        read_older();
    return 0;
}
