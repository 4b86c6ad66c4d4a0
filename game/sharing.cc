/* sharing.cc -- whether LORD's drive keeps DOS's sharing modes, found out at start-up. */
#include "game/game.h"

#include "pc/pc.h"

#define PROBE_FILE "ELDSHARE.TMP"   /* the module's own, in LORD's directory, gone again after */

/* Under SHARE a second open of a file held with all sharing denied is
 * refused, even in the program that holds it; where it is not, no node is
 * kept out of a file another is writing.  1 when kept, or when the drive
 * cannot tell (another node's look holds the file: that is sharing too). */
int16_t drive_keeps_sharing(void)
{
    for (int16_t i = 0; i < 3; i++) {
        int16_t made = pc_dos_create_new(PROBE_FILE, 0);
        if (made >= 0)
            pc_dos_close(made);
        else if (made != -PC_EEXIST)
            return 1;           /* nothing can be made here: nothing to say */
        int16_t h = pc_dos_open(PROBE_FILE, PC_RDWR | PC_DENY_ALL);
        if (h == -PC_ENOENT)
            continue;           /* another node's look took it away meanwhile */
        if (h < 0)
            return 1;
        int16_t again = pc_dos_open(PROBE_FILE, PC_READ | PC_DENY_NONE);
        if (again >= 0)
            pc_dos_close(again);
        pc_dos_close(h);
        pc_dos_delete(PROBE_FILE);
        return again < 0;       /* refused: busy or held, it kept the other open out */
    }
    return 1;
}

void warn_if_no_sharing(void)
{
    if (!drive_keeps_sharing())
        local_say("This drive keeps no DOS sharing: one node per LORD directory!\r\n");
}
