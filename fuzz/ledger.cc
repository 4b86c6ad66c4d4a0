/* ledger.cc -- fuzz target for the visit ledger: bytes 0-1 are the player's
 * number, byte 2 the day and whether another node judges the player between
 * the door and the save, the rest is ELDERON.DAT.  The save changes only the
 * player's record (or adds it after the last whole one), and the next visit
 * reads it back. */
#include <string.h>

#include "fuzz/fuzz.h"
#include "game/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    fuzz_fresh();
    int16_t number = (int16_t)(data[0] | data[1] << 8);
    int16_t day = (int16_t)(data[2] % 31 + 1);
    int meanwhile = data[2] & 0x80;
    const std::string old((const char *)data + 3, size - 3);
    fuzz_put(LEDGER_FILE, old);
    player_info.player_number = number;
    strcpy(player_info.player_name, "Fuzz");

    find_ledger_record();
    if (ledger.number != number)
        fuzz_fail("the record in memory is not the player's");
    if (ledger.day == day)
        return 0;                       /* the house sends the player away */
    ledger.day = day;
    int32_t index = ledger_index;
    std::string mine((const char *)&ledger, LEDGER_SIZE);
    std::string at_save = old;
    if (meanwhile) {                    /* the player's record, judged today elsewhere */
        if (index * LEDGER_SIZE + LEDGER_SIZE > (int32_t)at_save.size())
            at_save.resize((size_t)(index * LEDGER_SIZE));
        at_save.replace((size_t)(index * LEDGER_SIZE), LEDGER_SIZE, mine);
        fuzz_put(LEDGER_FILE, at_save);
    }
    int16_t rc = save_ledger_record();
    const std::string now = fuzz_file(LEDGER_FILE);
    if (meanwhile) {
        if (rc != LEDGER_TAKEN || now != at_save)
            fuzz_fail("a player judged elsewhere today was judged again");
        return 0;
    }
    if (rc != 0)
        fuzz_fail("the record was not saved");
    std::string want = old.substr(0, (size_t)(index * LEDGER_SIZE)) + mine;
    if ((size_t)(index * LEDGER_SIZE + LEDGER_SIZE) < old.size())
        want += old.substr((size_t)(index * LEDGER_SIZE + LEDGER_SIZE));
    if (now != want)
        fuzz_fail("records outside the player's changed");

    find_ledger_record();
    if (ledger.day != day || ledger_index != index)
        fuzz_fail("the saved record does not read back");
    return 0;
}
