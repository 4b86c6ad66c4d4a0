/* guard.cc -- the screen guard on 10h and 21h: local output stays above
 * the status lines. */
#include "door/door.h"
#include "door/comm/com.h"
#include "door/console/console.h"
#include "pc/pc.h"

// Filters BIOS video and DOS output calls so that local text scrolls inside the window: each hook
// either answers a call itself or hands it on, perhaps with changed registers, to the saved
// handler, with window_bottom as the limit.
static int16_t cursor_in_status(void)
{
    uint8_t row, col;
    pc_video_get_cursor(&row, &col);
    return row >= window_bottom;
}

void door_video_hook(struct regs *r)
{
    switch (r->ah) {
    case 0x0E:                      /* teletype */
        if (r->al == '\n' && cursor_in_status()) {
            door_scroll_window();
            return;
        }
        break;
    case 0x06:                      /* scroll window up */
        if (r->dh >= window_bottom)
            r->dh = window_bottom;
        break;
    case 0x09:                      /* write character and attribute */
        text_attr = r->bl;
        break;
    case 0x13:                      /* write string, in attribute BL */
        // With bit 1 of AL set the string carries its own attributes, so BL is not one.
        if (!(r->al & 2))
            text_attr = r->bl;
        break;
    case 0x02:                      /* set cursor position */
        if (r->dh <= window_bottom)
            break;
        // Repeated moves to one row past the window scroll once: with window_bottom 22, a move to
        // 23 scrolls, a second to 23 does not, and 24 scrolls again.
        if (r->dh != last_clamped_row) {
            door_scroll_window();
            last_clamped_row = r->dh;
        }
        r->dh = window_bottom;
        break;
    }
    pc_chain(port_config.saved_10, r);
}

void door_dos_hook(struct regs *r)
{
    if (r->ah == 0x02 && r->dl == '\n' && cursor_in_status()) {
        door_scroll_window();
        r->al = '\n';
        return;
    }
    if (r->ah == 0x40 && (r->bx == 1 || r->bx == 2)) {
        for (uint16_t i = 0; i < r->cx; i++)
            pc_dos_putc(pc_peekb(r->ds, (uint16_t)(r->dx + i)));
        r->ax = r->cx;
        r->flags &= (uint16_t)~PC_CF;
        return;
    }
    pc_chain(port_config.saved_21, r);
}
