/* ledger.cc -- the visit ledger ELDERON.DAT: one 36-byte record per player. */
#include "game/game.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "files/files.h"
#include "pc/pc.h"

static_assert(sizeof(struct ledger_record) == LEDGER_SIZE, "ledger record layout");

struct ledger_record ledger;
int32_t ledger_index;

/* Records read per DOS call while the file is searched (4032 bytes), from
 * the heap while a search runs: a DOS call costs a slow PC far more than
 * the bytes it brings. */
#define LEDGER_BLOCK 112

static void new_record(void)
{
    memset(&ledger, 0, sizeof ledger);
    strncpy(ledger.name, player_info.player_name, sizeof ledger.name - 1);
    ledger.number = player_info.player_number;
    ledger.day = 0;
}

/* Searches the file of handle h from where it stands (its start) for the
 * record of number, a block of records per read.  1: found, the record in
 * *rec and its place in *index; 0: not there, *index the number of whole
 * records (a trailing part of one is not counted, so a new record goes
 * over it); -1: a read failed, *index the whole records before it. */
static int16_t ledger_search(int16_t h, int16_t number, struct ledger_record *rec, int32_t *index)
{
    uint8_t *block = (uint8_t *)malloc(LEDGER_BLOCK * LEDGER_SIZE);
    uint8_t *buf = block ? block : (uint8_t *)rec;     /* no heap: a record per read */
    uint16_t room = block ? LEDGER_BLOCK * LEDGER_SIZE : LEDGER_SIZE, have = 0;
    const uint8_t lo = (uint8_t)number, hi = (uint8_t)((uint16_t)number >> 8);
    int16_t found = 0;
    *index = 0;
    while (!found) {
        int16_t got = pc_dos_read(h, buf + have, (uint16_t)(room - have));
        if (got <= 0) {
            found = got < 0 ? -1 : 0;
            break;
        }
        have = (uint16_t)(have + got);
        uint16_t whole = have / LEDGER_SIZE, i = 0;
        const uint8_t *key = buf + offsetof(struct ledger_record, number);
        while (i < whole && !(key[0] == lo && key[1] == hi)) {    /* little-endian */
            i++;
            key += LEDGER_SIZE;
        }
        *index += i;
        uint16_t at = (uint16_t)(i * LEDGER_SIZE);
        if (i < whole) {
            if (buf != (uint8_t *)rec)
                memcpy(rec, buf + at, LEDGER_SIZE);
            found = 1;
        } else {
            memmove(buf, buf + at, have - at);      /* a record cut by the read's end */
            have = (uint16_t)(have - at);
        }
    }
    free(block);
    return found;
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
    if (ledger_search(h, player_info.player_number, &rec, &ledger_index) == 1)
        ledger = rec;
    else
        new_record();
    pc_dos_close(h);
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
    int32_t index;
    int16_t found = ledger_search(h, ledger.number, &rec, &index);
    if (found < 0) {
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
