/* ledger.cc -- the visit ledger ELDERON.DAT: one 36-byte record per player. */
#include "game/game.h"

#include <string.h>

#include "pc/pc.h"

static_assert(sizeof(struct ledger_record) == LEDGER_SIZE, "ledger record layout");

struct ledger_record ledger;
int32_t ledger_index;

static void new_record(void)
{
    memset(&ledger, 0, sizeof ledger);
    strncpy(ledger.name, player_info.player_name, sizeof ledger.name - 1);
    ledger.number = player_info.player_number;
    ledger.day = 0;
}

void find_ledger_record(void)
{
    ledger_index = 0;
    int16_t h = pc_dos_open(LEDGER_FILE, PC_READ);
    if (h == -PC_ENOENT) {
        nl();
        local_say("Making User File. Please hold... ");
        h = pc_dos_create(LEDGER_FILE, 0);
        if (h >= 0)
            pc_dos_close(h);
        nl();
        local_say(" Finished!! ");
        new_record();
        return;
    }
    if (h < 0) {                /* there but unreadable: never risk writing over a record */
        ledger_index = -1;
        new_record();
        return;
    }
    struct ledger_record rec;
    for (;;) {
        /* A short read is a trailing partial record: it is ignored, and a new
         * record goes at the next whole-record position, over those bytes. */
        if (pc_dos_read(h, &rec, LEDGER_SIZE) != LEDGER_SIZE)
            break;
        if (rec.number == player_info.player_number) {
            ledger = rec;
            pc_dos_close(h);
            return;
        }
        ledger_index++;
    }
    pc_dos_close(h);
    new_record();
}

void save_ledger_record(void)
{
    if (ledger_index < 0)
        return;
    int16_t h = pc_dos_open(LEDGER_FILE, PC_WRITE);
    if (h < 0)
        return;
    int32_t at = ledger_index * LEDGER_SIZE;
    if (pc_dos_seek(h, at, PC_SEEK_SET) == at)
        pc_dos_write(h, &ledger, LEDGER_SIZE);
    pc_dos_close(h);
}
