/* news.cc -- the Elderon's letter in LORD's mail file and the entries in LORD's daily news. */
#include "game/game.h"

#include <stdio.h>

#include "config/shared/files.h"
#include "pc/pc.h"

static const char *const tips[4] = {
    "`2  Beware of the `4Dragon`2.  He is very powerful!",
    "`2  Enter the Krovan Tavern.  It's good for you!",
    "`2  Good Luck is comming your way!",
    "`2  You better run and hide.  Bad Luck is near!",
};

static const char separator[] = "`.                                `2-`0=`2-`0=`2-`0=`2-";

void mail_name(char *buf)
{
    snprintf(buf, 16, "MAIL%d.DAT", player_info.player_number);
}

void write_letter(int16_t kind)
{
    char name[16];
    if (kind != 1)
        return;
    rand_seed();
    pc_delay_ms(10);
    uint16_t tip = rand_draw() % 4;
    mail_name(name);
    add_line(name, "`!         -=  `3A letter from the `%Elderon`3! `!=-");
    add_line(name, tips[tip]);
}

void write_news(const char *text, int16_t kind)
{
    if (kind == 1)
        add_line(NEWS_FILE, text);
    else if (kind == 2)
        add_line(NEWS_FILE, separator);
}
