/* append.cc -- whole lines onto the end of a file that other nodes share. */
#include "files/files.h"

#include "pc/pc.h"

#define CR 13
#define LF 10
#define CTRL_Z 26
#define SHARE_TRIES 20          /* a sharing violation is waited out for about 2 s */
#define SHARE_WAIT_MS 100

int16_t open_shared(const char *name, uint8_t mode)
{
    int16_t h = pc_dos_open(name, mode);
    for (int16_t i = 1; i < SHARE_TRIES && h == -PC_ESHARE; i++) {
        pc_delay_ms(SHARE_WAIT_MS);
        h = pc_dos_open(name, mode);
    }
    return h;
}

/* Opens name for appending, no other node writing meanwhile; a missing file
 * is made with create-new, which never truncates one that another node has
 * just made.  *made is 1 when this call made it. */
static int16_t open_append(const char *name, int16_t *made)
{
    *made = 0;
    for (int16_t i = 0; i < 3; i++) {
        int16_t h = open_shared(name, PC_RDWR | PC_DENY_WRITE);
        if (h != -PC_ENOENT)
            return h;
        h = pc_dos_create_new(name, 0);
        if (h >= 0) {
            pc_dos_close(h);
            *made = 1;
        } else if (h != -PC_EEXIST) {
            return h;
        }
    }
    return -PC_ENOENT;
}

/* A file this append made and could not fill goes again, so that the next
 * append finds it missing, as it was; unless another node has written to it. */
static void drop_if_empty(const char *name)
{
    int16_t h = pc_dos_open(name, PC_READ | PC_DENY_ALL);
    if (h < 0)
        return;
    int32_t len = pc_dos_length(h);
    pc_dos_close(h);
    if (len == 0)
        pc_dos_delete(name);
}

void cut_back(int16_t h, int32_t at, int32_t len)
{
    if (pc_dos_seek(h, at, PC_SEEK_SET) != at)
        return;
    if (len > at)               /* the Ctrl-Z the append wrote over goes back */
        pc_dos_write(h, "\x1a", 1);
    pc_dos_write(h, "", 0);     /* a write of nothing ends the file here */
}

int16_t append_lines(const char *name, const char *const *lines, int16_t count, int16_t new_only)
{
    char block[2 + APPEND_LINES * LINE_OUT_SIZE];
    int16_t made;
    int16_t h = open_append(name, &made);
    if (h < 0)
        return h;

    int32_t len = pc_dos_length(h), at = len;
    uint8_t last[2] = {LF, LF};         /* the file's last two bytes; as if a line ended */
    uint16_t k = len >= 2 ? 2 : (uint16_t)(len > 0 ? len : 0);
    if (k && pc_dos_seek(h, len - k, PC_SEEK_SET) == len - k)
        pc_dos_read(h, last + 2 - k, k);
    if (k && last[1] == CTRL_Z) {
        at = len - 1;
        last[1] = last[0];
    }
    uint16_t n = 0;
    if (last[1] == CR)                  /* the last line's end, cut after its CR */
        block[n++] = LF;
    else if (last[1] != LF) {           /* a last line cut short: ours starts a new one */
        block[n++] = CR;
        block[n++] = LF;
    }
    for (int16_t i = made ? 0 : new_only; i < count && i < APPEND_LINES; i++)
        n += format_line(block + n, lines[i]);

    int16_t rc = 0;
    if (len < 0 || pc_dos_seek(h, at, PC_SEEK_SET) != at) {
        rc = -PC_EACCES;
    } else {
        int16_t put = pc_dos_write(h, block, n);
        if (put != (int16_t)n) {
            rc = put < 0 ? put : -DISK_FULL;
            cut_back(h, at, len);
        }
    }
    if (pc_dos_close(h) < 0 && rc == 0)
        rc = -PC_EACCES;
    if (rc != 0 && made)
        drop_if_empty(name);
    return rc;
}

int16_t add_line(const char *name, const char *text)
{
    return append_lines(name, &text, 1, 0);
}
