/* dropfile.cc -- fuzz target for one drop-file reader, chosen by FUZZ_KIND at
 * build time: the input is the whole drop file. */
#include <stdlib.h>
#include <string.h>

#include "door/caller/lines.h"
#include "door/door.h"
#include "fuzz/fuzz.h"
#include "pc/pc.h"

#ifndef FUZZ_KIND
// Runs one start-up reader over an input saved under the name file_name gives for FUZZ_KIND, then
// checks the result code and the caller's texts. pcboard_sys goes through door_read_pcboard and,
// when that succeeds, door_write_back too; the other kinds go through door_read_lines. caller_info
// carries the state between the steps, so its fields are set after fuzz_fresh, which puts the
// globals back to their start values.
#define FUZZ_KIND pcboard_sys
#endif

static const char *file_name(void)
{
    switch (FUZZ_KIND) {
    case pcboard_sys: return "PCBOARD.SYS";
    case callinfo_bbs: return "CALLINFO.BBS";
    case dorinfo_def: return "DORINFO1.DEF";
    case generic_sys: return "GENERIC.SYS";
    case door32_sys: return "DOOR32.SYS";
    default: return "DOOR.SYS";
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = file_name();
    // Must come before fuzz_fresh: the reset would lose the pointer, and the image from the last
    // input would leak.
    free(caller_info.drop_image);
    fuzz_fresh();
    fuzz_put(name, data, size);
    memcpy(caller_info.node_text, "     ", 6);
    caller_info.drop_handle = -1;
    caller_info.drop_kind = FUZZ_KIND;
    // Node 1 matches the digit in DORINFO1.DEF.
    if (FUZZ_KIND == dorinfo_def)
        caller_info.node_text[0] = '1', caller_info.node_text[1] = 0;

    int16_t rc;
    if (FUZZ_KIND == pcboard_sys) {
        rc = door_read_pcboard(name);
        if (rc == 0) {
            /* the start-up's credit set-aside, then the end of the call */
            caller_info.credit_at_entry = caller_info.time_credit;
            caller_info.time_credit = 0;
            door_write_back();
            if (fuzz_file(name).size() != size)
                fuzz_fail("the write-back changed the length");
        } else if (caller_info.drop_handle >= 0) {
            // A failed read can leave drop_handle open, and door_write_back does not run on this
            // path, so the handle is closed here.
            pc_dos_close(caller_info.drop_handle);
        }
    } else {
        rc = door_read_lines(name);
    }
    if (rc != 0 && rc != 1 && rc != 2 && rc != 9)
        fuzz_fail("a start-up code the dispatcher has no text for");
    const caller_record &r = caller_info;
    if (strlen(r.user_name) > 25 || strlen(r.city) > 24 || strlen(r.security_text) > 5 ||
        strlen(r.node_text) > 5 || strlen(r.connect_speed) > 6 || strlen(r.dte_speed) > 6 ||
        strlen(r.logon_time) > 5 || strlen(r.event_time) > 5)
        fuzz_fail("a text past its capacity");
    for (const char *t : {r.user_name, r.city, r.security_text, r.node_text, r.connect_speed,
                          r.dte_speed, r.logon_time, r.event_time})
        fuzz_shown(t);
    return 0;
}
