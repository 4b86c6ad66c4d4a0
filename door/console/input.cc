/* input.cc -- one key source from the local keyboard and the caller's line. */
#include "door/door.h"
#include "door/caller/caller.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "door/sysop/sysop.h"
#include "pc/pc.h"

uint16_t last_key;
static int16_t remote_nul;     /* a NUL came: the next byte ends an extended key */

void door_idle_reset(void)
{
    pc_cli();
    idle_seconds = 0;
    idle_minutes = 0;
    pc_sti();
}

void door_kbd_timeouts(uint8_t warn, uint8_t hangup)
{
    warn_minutes = warn;
    hangup_minutes = hangup;
    door_idle_reset();
}

/* Ordinary keys typed while output waited, for the next key wait. */
#define HELD_MAX 16
static uint16_t held[HELD_MAX];
static uint16_t held_head, held_n;

static uint16_t take_key(void)
{
    uint16_t k;
    if (held_n) {
        k = held[held_head];
        held_head = (uint16_t)((held_head + 1) % HELD_MAX);
        held_n--;
        return k;
    }
    return pc_kbd_read();
}

static uint16_t local_key(uint16_t k);

uint16_t door_local_key(void)
{
    if (!held_n && !pc_kbd_ready()) {
        last_key = 0;
        return 0;
    }
    return local_key(take_key());
}

/* A wait for the line acts on the sysop's function keys and Ctrl-C at
 * once; an ordinary key (the chat's Escape, a menu choice) is kept, in
 * order, for the module's next key wait. */
void door_wait_key(void)
{
    uint16_t k;
    while (held_n < HELD_MAX && pc_kbd_ready()) {
        k = pc_kbd_read();
        if ((k & 0xFF) && (k & 0xFF) != 3) {
            held[(held_head + held_n) % HELD_MAX] = k;
            held_n++;
            door_idle_reset();
        } else {
            local_key(k);
        }
    }
}

static uint16_t local_key(uint16_t k)
{
    if ((k & 0xFF) == 3) {
        /* Ctrl-C: DOS raises it only where it looks (console calls, or
         * BREAK ON; DOSBox never), so the key ends the visit itself, as the
         * Ctrl-Break hook would. */
        call_ending = 1;
        k = 0;
    } else if (k & 0xFF) {
        k &= 0xFF;
    } else if (door_sysop_key(k)) {
        k = 0;
    }
    last_key = k;
    door_idle_reset();
    return k;
}

/* A NUL and the byte after it are one extended key of the caller's
 * terminal: 14 is none, anything else stands for Enter. */
static uint8_t remote_key(uint8_t b)
{
    if (!remote_nul) {
        if (b == 0)
            remote_nul = 1;
        return b;
    }
    if (b == 14)
        return 0;
    remote_nul = 0;
    return 13;
}

uint8_t door_remote_getc(void)
{
    uint8_t b;
    if (com_rx_count() == 0)
        return 0;
    b = com_getc();
    door_idle_reset();
    return remote_key(b);
}

uint16_t door_remote_read(uint8_t *buf, uint16_t max)
{
    uint16_t n = com_read(buf, max), i, k = 0;
    if (!n)
        return 0;
    door_idle_reset();
    for (i = 0; i < n; i++)
        if ((buf[k] = remote_key(buf[i])) != 0)
            k++;
    return k;
}

uint16_t door_inkey(void)
{
    uint16_t k;
    door_check_time();
    if (refresh_due)
        door_status_refresh();
    door_status_watch();
    k = door_local_key();
    if (k)
        return k;
    return door_remote_getc();
}

uint16_t door_getkey(void)
{
    return door_local_key();
}

int16_t door_check_key(uint16_t wanted)
{
    return door_inkey() == wanted;
}
