/* ledger.cc -- the visit ledger ELDERON.DAT: one 36-byte record per player. */
#include "game/game.h"

#include <string.h>

#include "config/shared/files.h"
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
    int16_t h = open_shared(LEDGER_FILE, PC_READ | PC_DENY_NONE);
    if (h == -PC_ENOENT) {
        nl();
        local_say("Making User File. Please hold... ");
        h = pc_dos_create_new(LEDGER_FILE, 0);    /* another node's new file stays whole */
        if (h >= 0)
            pc_dos_close(h);
        nl();
        local_say(" Finished!! ");
        new_record();
        return;
    }
    if (h < 0) {                /* there but unreadable: the save finds the slot again */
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

/* The record goes where the file holds the player at the moment of writing,
 * or after the last whole record: the slot found at the house's door may
 * have been taken by another node's new player since.  No other node writes
 * while the file is open here.  A record that does not go in whole is cut
 * back out. */
int16_t save_ledger_record(void)
{
    int16_t h = open_shared(LEDGER_FILE, PC_RDWR | PC_DENY_WRITE);
    if (h == -PC_ENOENT) {
        int16_t made = pc_dos_create_new(LEDGER_FILE, 0);
        if (made >= 0)
            pc_dos_close(made);
        h = open_shared(LEDGER_FILE, PC_RDWR | PC_DENY_WRITE);
    }
    if (h < 0)
        return LEDGER_UNWRITTEN;
    struct ledger_record rec;
    int32_t index = 0;
    int16_t found = 0, got;
    while (!found && (got = pc_dos_read(h, &rec, LEDGER_SIZE)) == LEDGER_SIZE) {
        if (rec.number == ledger.number)
            found = 1;
        else
            index++;
    }
    if (!found && got < 0) {
        pc_dos_close(h);        /* where the file ends is not known */
        return LEDGER_UNWRITTEN;
    }
    if (found && rec.day == ledger.day) {
        pc_dos_close(h);        /* judged on another node since the door */
        return LEDGER_TAKEN;
    }
    int32_t len = pc_dos_length(h), at = index * LEDGER_SIZE;
    int16_t rc = LEDGER_UNWRITTEN;
    if (len >= 0 && pc_dos_seek(h, at, PC_SEEK_SET) == at) {
        if (pc_dos_write(h, &ledger, LEDGER_SIZE) == LEDGER_SIZE)
            rc = 0;
        else if (!found)
            cut_back(h, len, len);
        else if (pc_dos_seek(h, at, PC_SEEK_SET) == at)
            pc_dos_write(h, &rec, LEDGER_SIZE);         /* the old record, whole */
    }
    if (pc_dos_close(h) < 0)
        rc = LEDGER_UNWRITTEN;
    if (rc == 0)
        ledger_index = index;
    return rc;
}
