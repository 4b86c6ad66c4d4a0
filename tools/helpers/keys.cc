/* keys.cc -- types scripted keys: resident on int 16h, or stuffed into the BIOS buffer.
 *
 *   KEYS file        stays resident and serves the file's keys through int 16h
 *                    as programs ask for them, then passes calls on
 *   KEYS /S file     stuffs the keys with int 16h AH=05h and exits
 *
 * The file holds 16-bit little-endian key codes (scan code << 8 | character);
 * FFFFh followed by a count is a pause of that many timer ticks, during which
 * no scripted key is offered; FFFEh is Ctrl-Break, done as the keyboard's
 * interrupt does it when its turn comes. */
#include <string.h>
#include "pc/pc.h"
#include "tools/helpers/resident.h"

#define MAX_KEYS 2000
#define PAUSE 0xffff
#define BREAK 0xfffe

static uint16_t script[MAX_KEYS];
static uint16_t count, pos;
static uint16_t pause_start;
static uint8_t pausing;
static pc_vector old16;

static uint16_t ticks(void)
{
    return pc_peekb(0x40, 0x6c) | pc_peekb(0x40, 0x6d) << 8;
}

/* As the keyboard BIOS's int 09h on Ctrl-Break: the buffer emptied, the
 * key 0000h put in it, bit 7 of 0040:0071 set, and int 1Bh. */
static void ctrl_break(void)
{
    struct regs r = {};
    for (;;) {
        r.ah = 0x01;
        pc_chain(old16, &r);
        if (r.flags & PC_ZF)
            break;
        r.ah = 0x00;
        pc_chain(old16, &r);
    }
    r.ah = 0x05;
    r.cx = 0x0000;
    pc_chain(old16, &r);
    asm volatile("push %%es\n\tmov %0, %%es\n\torb $0x80, %%es:0x71\n\tpop %%es"
                 :: "r"((uint16_t)0x40) : "memory");
    asm volatile("int $0x1b" ::: "memory");
}

/* The next scripted key, or 0 when none is due now; *left says whether the
 * script still holds keys (a pause counts as one). */
static uint16_t due(int *left)
{
    while (pos < count && (script[pos] == PAUSE || script[pos] == BREAK)) {
        if (script[pos] == BREAK) {
            pos++;
            ctrl_break();
            continue;
        }
        uint16_t n = pos + 1 < count ? script[pos + 1] : 0;
        if (!pausing) {
            pausing = 1;
            pause_start = ticks();
        }
        if ((uint16_t)(ticks() - pause_start) < n) {
            *left = 1;
            return 0;
        }
        pausing = 0;
        pos += 2;
    }
    *left = pos < count;
    return *left ? script[pos] : 0;
}

static void on_int16(struct regs *r)
{
    int left;
    uint16_t k;
    switch (r->ah) {
    case 0x00:
    case 0x10:
        while (!(k = due(&left)) && left)
            asm volatile("sti\n\thlt\n\tcli" ::: "memory");
        if (k) {
            pos++;
            r->ax = k;
            return;
        }
        break;
    case 0x01:
    case 0x11:
        k = due(&left);
        if (k) {
            r->ax = k;
            r->flags &= ~PC_ZF;
            return;
        }
        if (left) {
            r->flags |= PC_ZF;
            return;
        }
        break;
    }
    pc_chain(old16, r);
}

static int load(const char *name)
{
    int16_t h = pc_dos_open(name, PC_READ);
    if (h < 0)
        return 0;
    int16_t n = pc_dos_read(h, script, sizeof script);
    pc_dos_close(h);
    count = n > 0 ? n / 2 : 0;
    return 1;
}

int pc_main(int argc, char **argv)
{
    int stuff = argc > 2 && !strcmp(argv[1], "/S");
    if (argc < 2 || !load(argv[argc - 1]))
        return 2;
    if (stuff) {
        for (uint16_t i = 0; i < count; i++) {
            if (script[i] == PAUSE) {
                i++;
                continue;
            }
            struct regs r = {};
            r.ah = 0x05;
            r.cx = script[i];
            pc_int(0x16, &r);
        }
        return 0;
    }
    old16 = pc_get_vector(0x16);
    pc_set_vector(0x16, pc_make_vector(on_int16));
    stay_resident();
    return 0;
}
