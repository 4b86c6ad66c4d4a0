/* mountain.cc -- the walk to the Elderon's mountain, his house and his judgement. */
#include "game/game.h"

#include <stdio.h>

#include "files/files.h"
#include "door/door.h"
#include "pc/pc.h"

// Plays the whole visit. The menu leads either back to town or into the house, where the ledger
// decides whether the player may ask today. The key pressed becomes ask_choice, which picks the
// row of the gift table that the judgement then uses. The judgement draws an object and a verdict,
// saves the day in the ledger, and pays a gift only after that save succeeded.
#define BACK_AT_BOTTOM "`2  Magically, you are back at the bottom of the mountain."
/* Said instead of the gain when the gift could not be paid. */
#define GIFT_NOT_GIVEN " `0Alas, the `%Elderon`0's gift could not be given today."

int16_t ask_choice;

struct gift {
    const char *title;          /* after the question */
    const char *command;        /* the mail line LORD carries out */
    const char *gain;           /* shown after " `0You `%GAIN " */
    const char *news;           /* in the news line */
};

// The order must match the rows of gifts: S is at index 2, so it asks for Strength. N at index 0
// means no question.
static const char question_keys[] = "NWSMKBDL";  /* index = ask_choice */

static const struct gift gifts[8] = {
    {"", "", "", ""},
    {"Wisdom.", "`E10000", "10,000 Experiance!", "more Experiance"},
    {"Strength.", "`M20", "20 Strength!", "more Strength"},
    {"Money.", "`b2000000", "2,000,000 Gold!", "Gold"},
    {"Kids.", "`K", "a Child!", "a kid"},
    {"Beauty.", "`}", "1 CHARM!", "some Beauty"},
    {"Defence.", "`D20", "20 Defence!", "more Defence"},
    {"Life.", "`;20", "20 Hit Points!", "more Life"},
};

// Entry 0 is a filler, since the draw for an object gives 1 to 5.
static const char *const objects[6] = {
    "", "Magic 8 ball", "Crystal Ball", "Deck of Cards", "Shiny Gold Piece",
    "record of `g's actions",
};

// 14 of the 50 verdicts win, about 28 in 100.
#define WORTHY_MAX 14           /* verdicts 1..14 are worthy, 15..50 are not */

void mountain_menu(void)
{
    pl("`c`2 As you wander out of town, you feel the need to speak to the");
    pl("`2 Wise Old Man who lives ontop of the highest mountain of the");
    pl("`2 realm.  After hours of walking, you finally arive at the `%Elderon");
    pl("`%`2's mountain.");
    nl();

    uint8_t k;
    do {
        nl();
        pl("`2      (`5C`2)limb up the Mountain");
        pl("`2      (`5G`2)o back to town");
        nl();
        choice_prompt("Elderon v1.0");
        // A call that is ending leaves the loop with whatever key came back; anything but C then
        // takes the way back to town.
        k = onek("GC");
    } while (k != 'C' && k != 'G' && !call_ending);

    if (k == 'C') {
        visit_house();
        return;
    }
    pl("`c`2 As you start your walk back into town, you hear laughter");
    pl("`2 comming from the top of the mountain.");
    nl();
}

void house_text(void)
{
    pl("`c");
    pl("  `0Elderon's House");
    pl("`1-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
    pl("`2      When you enter the `%Elderon`2's house, ");
    pl("`2 you realize that the Elderon is REALLY OLD!");
    pl("`2 He says nothing, just points to a chair.  You");
    pl("`2 think that he wants you to sit in it, so you do.");
    pl("`n`0  What you you want to ask for?");
    nl();
}

void refuse_entry(void)
{
    pl("`c  `2When you open the door to the `%Elderon`2's home,");
    pl("`2  the Elderon yells,`5\"You may not enter again today!\"");
    pl("`n`2  Magically, you are back at the bottom of the mountain.`p");
}

void visit_house(void)
{
    uint16_t year;
    uint8_t month, today;

    // Must come before the day test, as it fills ledger. A new record has day 0, which no calendar
    // day equals, so a first visit is let in.
    find_ledger_record();
    pc_dos_date(&year, &month, &today);
    if (ledger.day == today) {
        refuse_entry();
        return;
    }
    // Set in memory only; save_ledger_record writes it during the judgement. A player who picks
    // Nevermind leaves the file as it was and may come back today.
    ledger.day = today;

    uint8_t k;
    for (;;) {
        house_text();
        pl("  `2(`5W`2)isdom                 (`5B`2)eauty");
        pl("  `2(`5S`2)trength               (`5D`2)efence");
        pl("  `2(`5M`2)oney                  (`5L`2)ife");
        pl("  `2(`5K`2)ids                   (`0N`2)evermind");
        nl();
        choice_prompt("Speaking to the Elderon");
        k = onek(question_keys);
        // A zero key shows the house again, unless the call is ending.
        if (k || call_ending)
            break;
    }
    ask_choice = 0;
    // Starts at 1, so both N and a zero key leave ask_choice at 0 and end the visit without a
    // judgement.
    for (int16_t i = 1; i < 8; i++)
        if (k == (uint8_t)question_keys[i])
            ask_choice = i;
    if (ask_choice == 0) {
        clear_screen();
        return;
    }
    judge_player();
}

// Gives 1 to range, which must not be 0. With a range of 50, a draw of 137 leaves 37 and returns
// 38.
static uint16_t draw_after_seed(uint16_t range)
{
    rand_seed();
    pc_delay_ms(10);
    return (uint16_t)(rand_draw() % range + 1);
}

// Expects ask_choice from 1 to 7 and ledger.day already set to today. Both draws are made before
// the ledger is saved, but the verdict is told only afterwards.
void judge_player(void)
{
    const struct gift *g = &gifts[ask_choice];

    outstr("`%  \"So.. you what to know about your future with ");
    pl(g->title);
    pl("`%  Well, lets see if you are worthy enough for me to");
    pl("  help you on your quest to slay the Dragon!\"`n");

    outstr("`2  The old man pulls out his `!");
    uint16_t object = draw_after_seed(5);
    pl(objects[object]);
    pl("`2  And begins to find out if he should help you.`p");

    uint16_t verdict = draw_after_seed(50);
    /* The day is recorded first, so that a gift is paid only to a player
     * whose day is on record; a player judged meanwhile on another node is
     * sent away as at the door. */
    int16_t saved = save_ledger_record();
    if (saved == LEDGER_TAKEN) {
        refuse_entry();
        return;
    }
    // A failed save does not stop the visit: the verdict is still told, but a worthy player gets
    // no gift.
    if (saved != 0)
        say_unwritten(LEDGER_FILE);
    if (verdict > WORTHY_MAX) {
        outstr("`%  \"Ahhh.. my ");
        outstr(object == 5 ? "record of `g`%'s actions" : objects[object]);
        pl(" says that you are not worthy!`n");
        pl("`%  I'm afraid you are not worthy of my help.\"`2 says");
        pl("  the Elderon.`p");
        pl(BACK_AT_BOTTOM);
    } else {
        char news[CFG_TEXT_MAX + 1];
        outstr("`%  \"Ahhh.. my ");
        outstr(objects[object]);
        pl(" says that you are worthy!`n");
        // The doubled percent sign prints one, leaving the colour code `% in the line. The longest
        // case, a name of 31 with "more Experiance", takes 75 characters and fits the 80.
        snprintf(news, sizeof news, "`%%  The Elderon `2gave `3%s`3 %s!", player_info.player_name,
                 g->news);
        // The order of the tests matters: with the day unsaved, write_gift is not called, so
        // neither mail nor news is written.
        if (saved == 0 && write_gift(g->command, news) == 0) {
            outstr(" `0You `%GAIN ");
            pl(g->gain);
        } else {
            pl(GIFT_NOT_GIVEN);     /* the day or the mail could not be written */
        }
        pl(BACK_AT_BOTTOM);
    }
    pausescr();
}
