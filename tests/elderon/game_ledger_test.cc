/* game_ledger_test.cc -- the visit ledger ELDERON.DAT: finding, appending and rewriting records. */
#include <gtest/gtest.h>

#include "game_support.h"

namespace {

void player(int16_t number, const char *name)
{
    player_info.player_number = number;
    strcpy(player_info.player_name, name);
}

TEST(GameLedger, MissingFileIsCreatedEmptyAndTheFirstRecordGoesAtZero)
{
    lord_machine();
    local_call();
    player(3, "Barak");
    find_ledger_record();
    EXPECT_EQ(file_bytes(LEDGER_FILE), "");
    EXPECT_EQ(ledger_index, 0);
    EXPECT_EQ(ledger.day, 0);
    ledger.day = 5;
    save_ledger_record();
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 3, 5));
}

TEST(GameLedger, SecondPlayerFollowsAndAReturnRewritesOnlyItsRecord)
{
    lord_machine();
    put_file(LEDGER_FILE, record("Barak", 3, 5));
    player(8, "Violet");
    find_ledger_record();
    EXPECT_EQ(ledger_index, 1);
    ledger.day = 6;
    save_ledger_record();

    player(3, "Barak");
    find_ledger_record();
    EXPECT_EQ(ledger_index, 0);
    EXPECT_EQ(ledger.day, 5);
    ledger.day = 7;
    save_ledger_record();
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("Barak", 3, 7) + record("Violet", 8, 6));
}

TEST(GameLedger, TrailingPartialRecordIsIgnoredAndOverwrittenByTheNextWholeOne)
{
    lord_machine();
    const std::string whole = record("Barak", 3, 5);
    const std::string stub = record("Barak", 9, 5).substr(0, 34);  /* number there, day cut off */
    put_file(LEDGER_FILE, whole + stub);
    player(9, "Ninth");
    find_ledger_record();
    EXPECT_EQ(ledger_index, 1);
    EXPECT_EQ(ledger.day, 0);
    ledger.day = 2;
    save_ledger_record();
    EXPECT_EQ(file_bytes(LEDGER_FILE), whole + record("Ninth", 9, 2));
}

TEST(GameLedger, UnterminatedNameInTheFileStaysInsideTheRecord)
{
    lord_machine();
    std::string r = record("", 4, 1);
    memset(&r[0], 'Z', 32);             /* 32 name bytes, no terminator */
    put_file(LEDGER_FILE, r);
    player(4, "Four");
    find_ledger_record();
    EXPECT_EQ(ledger_index, 0);
    EXPECT_EQ(ledger.day, 1);
    save_ledger_record();
    EXPECT_EQ(file_bytes(LEDGER_FILE), r);
}


TEST(GameLedger, CreationMessagesStayOnTheLocalScreen)
{
    lord_machine();
    remote_call();
    line_take();
    player(3, "Barak");
    clear_screen();
    line_take();
    find_ledger_record();
    EXPECT_EQ(line_take(), "\r\n\r\n");      /* the caller sees only the two line breaks */
    std::string screen = screen_text();
    EXPECT_NE(screen.find("Making User File. Please hold... "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" Finished!! "), std::string::npos) << screen;
}

TEST(GameLedger, LedgerThatCannotBeReadAtTheDoorIsReadAgainAtTheSave)
{
    lord_machine();
    const std::string first = record("Barak", 3, 5);
    put_file(LEDGER_FILE, first);
    int16_t held = pc_dos_open(LEDGER_FILE, PC_WRITE | PC_DENY_READ);  /* another node has it */
    ASSERT_GE(held, 0);
    player(8, "Violet");
    find_ledger_record();
    EXPECT_EQ(ledger_index, -1);
    pc_dos_close(held);
    ledger.day = 6;
    EXPECT_EQ(save_ledger_record(), 0);   /* never over Barak's record at 0 */
    EXPECT_EQ(file_bytes(LEDGER_FILE), first + record("Violet", 8, 6));
}

/* What other nodes do between the door and the judgement: the save puts the
 * record where the file holds the player at that moment. */
TEST(GameLedger, SaveFindsTheSlotAgainAtTheMomentOfWriting)
{
    static const struct { const char *name; std::string before, meanwhile, after; int16_t rc; } cases[] = {
        {"a new player took the free slot", record("A", 1, 1), record("B", 2, 1),
         record("A", 1, 1) + record("B", 2, 1) + record("Cy", 3, 9), 0},
        {"the player's record came meanwhile", "", record("Cy", 3, 2) + record("B", 2, 1),
         record("Cy", 3, 9) + record("B", 2, 1), 0},
        {"judged today on another node", "", record("Cy", 3, 9), record("Cy", 3, 9), LEDGER_TAKEN},
        {"the file was deleted", record("A", 1, 1), "<deleted>", record("Cy", 3, 9), 0},
    };
    for (const auto &c : cases) {
        lord_machine();
        put_file(LEDGER_FILE, c.before);
        player(3, "Cy");
        find_ledger_record();
        ledger.day = 9;
        if (c.meanwhile == "<deleted>")
            unlink(LEDGER_FILE);
        else
            put_file(LEDGER_FILE, c.before + c.meanwhile);
        EXPECT_EQ(save_ledger_record(), c.rc) << c.name;
        EXPECT_EQ(file_bytes(LEDGER_FILE), c.after) << c.name;
    }
}

pc_vector dos_before;
unsigned dos_reads;

void count_reads(struct regs *r)
{
    if (r->ah == 0x3F)
        dos_reads++;
    pc_chain(dos_before, r);
}

/* A slow PC pays for every DOS call: the file is read a block of records
 * per call, and the record is found inside the blocks, wherever a block
 * ends, at the door and again at the save. */
TEST(GameLedger, FileIsReadInBlocksOfRecords)
{
    const int16_t others = 1000;
    std::string many;
    for (int16_t i = 0; i < others; i++)
        many += record("P", (int16_t)(100 + i), 1);
    static const struct { int16_t at; size_t tail; } cases[] = {
        {0, 0}, {111, 0}, {112, 0}, {113, 0}, {others - 1, 0},
        {-1, 0}, {-1, 20},      /* not there: a new record at the end, over a part of one */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " tail " + std::to_string(c.tail));
        lord_machine();
        std::string file = many;
        if (c.at >= 0)
            file.replace((size_t)c.at * 36, 36, record("Cy", 3, 2));
        file += std::string(c.tail, 'x');
        put_file(LEDGER_FILE, file);
        player(3, "Cy");
        dos_before = pc_get_vector(0x21);
        pc_set_vector(0x21, pc_make_vector(count_reads));
        dos_reads = 0;
        find_ledger_record();
        unsigned door_reads = dos_reads;
        EXPECT_EQ(ledger_index, c.at >= 0 ? c.at : others);
        EXPECT_EQ(ledger.day, c.at >= 0 ? 2 : 0);
        ledger.day = 9;
        dos_reads = 0;
        EXPECT_EQ(save_ledger_record(), 0);
        unsigned save_reads = dos_reads;
        pc_set_vector(0x21, dos_before);
        /* 36,000 bytes: ten reads or so, never one a record */
        EXPECT_LE(door_reads, file.size() / 2048 + 2);
        EXPECT_LE(save_reads, file.size() / 2048 + 2);
        std::string want = c.at >= 0 ? file : many;
        if (c.at >= 0)
            want.replace((size_t)c.at * 36, 36, record("Cy", 3, 9));
        else
            want += record("Cy", 3, 9);
        EXPECT_EQ(file_bytes(LEDGER_FILE) == want, true);
    }
}

TEST(GameLedger, RecordThatDoesNotGoInWholeIsCutBackOut)
{
    lord_machine();
    const std::string two = record("A", 1, 1) + record("B", 2, 1);
    put_file(LEDGER_FILE, two);
    player(3, "Cy");
    find_ledger_record();
    ledger.day = 9;
    disk_full_at(80);                   /* 72 bytes there, room for 8 more */
    EXPECT_EQ(save_ledger_record(), LEDGER_UNWRITTEN);
    EXPECT_EQ(file_bytes(LEDGER_FILE), two);

    player(2, "B");                     /* a rewrite in place needs no room */
    find_ledger_record();
    ledger.day = 4;
    EXPECT_EQ(save_ledger_record(), 0);
    EXPECT_EQ(file_bytes(LEDGER_FILE), record("A", 1, 1) + record("B", 2, 4));
}

}
