/* modcfg.cc -- fuzz target for the module's reader of ELDERON.CFG (the two names of its banner). */
#include <string.h>

#include "fuzz/fuzz.h"
#include "game/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_fresh();
    fuzz_put("ELDERON.CFG", data, size);
    if (read_in_cfg("ELDERON.CFG") != 0)
        fuzz_fail("a readable settings file was not read");
    if (strlen(cfg_sysop) > CFG_TEXT_MAX || strlen(cfg_board) > CFG_TEXT_MAX)
        fuzz_fail("a name past its capacity");
    fuzz_shown(cfg_sysop);
    fuzz_shown(cfg_board);
    return 0;
}
