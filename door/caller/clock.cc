/* clock.cc -- clock texts, minutes used and left, the BBS event, expiry. */
#include <string.h>
#include "door/door.h"
#include "door/caller/caller.h"
#include "door/caller/lines.h"
#include "pc/pc.h"

static void two_digits(char *p, uint16_t n)
{
    p[0] = (char)('0' + n / 10 % 10);
    p[1] = (char)('0' + n % 10);
}

void door_time_text(char *buf)
{
    uint8_t h, m, s, hund;
    pc_dos_time(&h, &m, &s, &hund);
    two_digits(buf, h);
    buf[2] = ':';
    two_digits(buf + 3, m);
    buf[5] = ':';
    two_digits(buf + 6, s);
    buf[8] = 0;
}

void door_date_text(char *buf)
{
    uint16_t y;
    uint8_t mon, day;
    pc_dos_date(&y, &mon, &day);
    two_digits(buf, mon);
    buf[2] = '/';
    two_digits(buf + 3, day);
    buf[5] = '/';
    two_digits(buf + 6, y >= 2000 ? y - 2000 : y - 1900);
    buf[8] = 0;
}

void door_start_clock(void)
{
    door_date_text(caller_info.start_date);
    door_time_text(caller_info.now_text);
    door_time_text(caller_info.start_time);
}

int16_t door_clock_minutes(const char *hhmm)
{
    int16_t m = strlen(hhmm) > 3 ? door_number(hhmm + 3, 2) : 0;
    return (int16_t)(door_number(hhmm, 2) * 60 + m);
}

static int16_t minutes_between(const char *from, const char *to)
{
    int16_t d = (int16_t)(door_clock_minutes(to) - door_clock_minutes(from));
    return d < 0 ? (int16_t)(d + 1440) : d;
}

int16_t door_minutes_used(void)
{
    door_time_text(caller_info.now_text);
    return minutes_between(caller_info.start_time, caller_info.now_text);
}

/* Minutes less the minutes used, held inside 16 bits: a grant near the
 * bottom of the range never wraps round to a long stay. */
static int16_t minutes_less(int16_t minutes, int16_t used)
{
    int32_t left = (int32_t)minutes - used;
    return (int16_t)(left < -32768 ? -32768 : left);
}

int16_t door_minutes_left(void)
{
    return minutes_less(caller_info.minutes_granted, door_minutes_used());
}

int16_t door_minutes_to_event(void)
{
    return minutes_between(caller_info.now_text, caller_info.event_time);
}

void door_put_word(uint16_t value, uint16_t offset)
{
    if (!caller_info.drop_image || offset + 2u > caller_info.drop_size)
        return;
    caller_info.drop_image[offset] = (uint8_t)value;
    caller_info.drop_image[offset + 1] = (uint8_t)(value >> 8);
}

void door_time_warning(void)
{
    door_newline();
    door_colour(12);
    if (door_texts && door_texts[door_text_time_cut])
        door_puts(door_texts[door_text_time_cut]);
}

void door_event_cut(void)
{
    struct caller_record *c = &caller_info;
    if (c->event_active && !c->event_slides && !c->pcboard_old_layout &&
        c->drop_kind == pcboard_sys) {
        int16_t m = door_minutes_to_event();
        int16_t cut = c->minutes_granted > m ? (int16_t)(c->minutes_granted - m) : 0;
        if (cut) {
            c->minutes_granted = (int16_t)(c->minutes_granted - cut);
            door_time_warning();
        }
    }
    c->credit_at_entry = c->time_credit;
    c->time_credit = 0;
}

void door_old_layout_time(void)
{
    door_time_text(caller_info.now_text);
    caller_info.minutes_granted = minutes_less(caller_info.time_allowed,
        minutes_between(caller_info.logon_time, caller_info.now_text));
}

void door_check_time(void)
{
    int16_t left = door_minutes_left();
    if (caller_info.drop_kind == pcboard_sys && !caller_info.pcboard_old_layout)
        door_put_word((uint16_t)left, 109);
    /* Once the end is recorded it stays so; the end of the call clears
     * call_ending to send the closing text, and a poll in that drain must
     * not end it again before the text is out. */
    if ((int32_t)caller_info.time_credit + left < 0 && exit_reason != door_exit_time) {
        call_ending = 1;
        exit_reason = door_exit_time;
    }
}

void door_wait_seconds(uint16_t n)
{
    while (n-- > 0)
        pc_delay_ms(1000);
}
