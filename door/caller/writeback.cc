/* writeback.cc -- the PCBoard drop file goes back to disk at the end of the call. */
#include "door/door.h"
#include "door/caller/caller.h"
#include "door/caller/lines.h"
#include "door/caller/pcboard.h"
#include "pc/pc.h"

/* Only the credit changes here; the flags, the sysop-next mark and the
 * minutes left were put into the image during the call.  The image goes
 * over the file from offset 0, exactly drop_size bytes, so the file never
 * grows or shrinks. */
void door_write_back(void)
{
    if (caller_info.drop_kind != pcboard_sys || !caller_info.drop_image)
        return;
    caller_info.credit_at_entry = (int16_t)(caller_info.credit_at_entry + caller_info.time_credit);
    caller_info.time_credit = 0;
    door_put_word((uint16_t)caller_info.credit_at_entry,
                  caller_info.pcboard_old_layout ? PCB_OLD_CREDIT : PCB_NEW_CREDIT);
    if (caller_info.drop_size)
        pc_dos_write(caller_info.drop_handle, caller_info.drop_image, caller_info.drop_size);
    pc_dos_close(caller_info.drop_handle);
}
