/* hold.cc -- holds a file open for a while, as another node writing it
 * would; or makes one DOS call on it, as another node would.
 *
 *   HOLD file ms [how]   how: the open's mode in hex (default 12: read and
 *                        write, all sharing denied), held for ms, or
 *                        with :go after it (12:go) until the file go is
 *                        gone (ms bounds the wait), N (create new), D
 *                        (delete, nothing held), R:name (rename to name,
 *                        nothing held), A (write the attributes in hex),
 *                        A:xx (set them) or F:xx (find the name with
 *                        attributes xx), or L:go (open and close at
 *                        once, say "free", wait for the file go, open
 *                        again and hold until go is gone; ms bounds each
 *                        wait).  Exit code 0 after the hold or
 *                        the call, else the DOS error of the call (32:
 *                        held elsewhere, 2: missing, 18: not found) */
#include <stdlib.h>
#include <string.h>
#include "pc/pc.h"

static int hex(const char *s)
{
    int v = 0;
    for (; *s && *s != ':'; s++)
        v = v * 16 + (*s <= '9' ? *s - '0' : (*s | 0x20) - 'a' + 10);
    return v;
}

/* Waits up to ms for the file go to be there (there: 1) or gone. */
static int wait_for(const char *go, int there, int ms)
{
    for (; ms > 0; ms -= 50) {
        if ((pc_dos_attr(go) >= 0) == there)
            return 1;
        pc_delay_ms(50);
    }
    return 0;
}

/* A node that has used a file and goes on running, then uses it again. */
static int hold_again(const char *name, const char *go, int ms)
{
    int16_t h = pc_dos_open(name, 0x12);
    if (h < 0)
        return -h;
    pc_dos_close(h);
    pc_dos_write(1, "free\r\n", 6);
    if (!wait_for(go, 1, ms))
        return 1;
    h = pc_dos_open(name, 0x12);
    if (h < 0)
        return -h;
    pc_dos_write(1, "held\r\n", 6);
    wait_for(go, 0, ms);
    pc_dos_close(h);
    return 0;
}

int pc_main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const char *how = argc > 3 ? argv[3] : "12";
    int16_t h;
    if (how[0] == 'L' && how[1] == ':')
        return hold_again(argv[1], how + 2, atoi(argv[2]));
    if (how[0] == 'D')
        return -pc_dos_delete(argv[1]);
    if (how[0] == 'R' && how[1] == ':')
        return -pc_dos_rename(argv[1], how + 2);
    if (how[0] == 'A' && how[1] == ':')
        return -pc_dos_set_attr(argv[1], (uint16_t)hex(how + 2));
    if (how[0] == 'F' && how[1] == ':')
        return -pc_dos_find(argv[1], (uint16_t)hex(how + 2));
    if (how[0] == 'A') {
        int16_t a = pc_dos_attr(argv[1]);
        if (a < 0)
            return -a;
        char text[4] = {"0123456789ABCDEF"[(a >> 4) & 15], "0123456789ABCDEF"[a & 15], '\r', '\n'};
        pc_dos_write(1, text, 4);
        return 0;
    }
    if (how[0] == 'N')
        h = pc_dos_create_new(argv[1], 0);
    else
        h = pc_dos_open(argv[1], (uint8_t)hex(how));
    if (h < 0)
        return -h;
    pc_dos_write(1, "held\r\n", 6);
    const char *go = strchr(how, ':');
    if (go)
        wait_for(go + 1, 0, atoi(argv[2]));
    else
        for (int ms = atoi(argv[2]); ms > 0; ms -= 1000)
            pc_delay_ms(ms > 1000 ? 1000 : (uint16_t)ms);
    pc_dos_close(h);
    return 0;
}
