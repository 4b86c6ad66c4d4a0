/* chain.cc -- fuzz target for LORD's chain file: the input is CHAIN.TXT. */
#include <string.h>

#include "door/door.h"
#include "fuzz/fuzz.h"
#include "game/game.h"

// Feeds one input to read_chain_file and stops the run when the result is neither 0 nor 1, or when
// a 0 leaves the port text, the node text or a caller field outside its form or length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_fresh();
    fuzz_put("CHAIN.TXT", data, size);
    int16_t rc = read_chain_file();
    if (rc != 0 && rc != 1)
        fuzz_fail("a result the start-up has no text for");
    // Result 1 is an accepted refusal; the fields are checked after a 0 alone.
    if (rc == 1)
        return 0;
    if (memcmp(port_text.text, "COM", 3) != 0 || port_text.text[4] != ':' || port_text.text[5] != 0)
        fuzz_fail("the port text is not COMn:");
    const caller_record &r = caller_info;
    if (strlen(r.user_name) > 25 || strlen(r.security_text) > 4 || strlen(r.connect_speed) > 6 ||
        strlen(r.dte_speed) > 6 || strcmp(r.node_text, "0") != 0)
        fuzz_fail("a text past its capacity");
    for (const char *t : {r.user_name, r.security_text, r.connect_speed, r.dte_speed})
        fuzz_shown(t);
    return 0;
}
