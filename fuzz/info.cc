/* info.cc -- fuzz target for LORD's node file: the input is INFO.1. */
#include <string.h>

#include "fuzz/fuzz.h"
#include "game/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_fresh();
    fuzz_put("INFO.1", data, size);
    if (load_info_file("INFO.1") == 0 && (player_info.player_number < 1))
        fuzz_fail("a visit for no player");
    if (strlen(player_info.player_name) > PLAYER_NAME_MAX)
        fuzz_fail("the player's name past its capacity");
    fuzz_shown(player_info.player_name);
    return 0;
}
