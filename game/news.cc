/* news.cc -- the Elderon's letter in LORD's mail file and the entries in LORD's daily news. */
#include "game/game.h"

#include <stdio.h>

#include "files/files.h"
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

static const char letter[] = "`!         -=  `3A letter from the `%Elderon`3! `!=-";

static uint16_t draw_tip(void)
{
    rand_seed();
    pc_delay_ms(10);
    return rand_draw() % 4;
}

void say_unwritten(const char *name)
{
    local_say("\r\nUnable to write ");
    local_say(name);
    local_say("!\r\n");
}

/* Each file takes its lines in one append, so no other node's lines come
 * between them and none is left half written.  The gift is paid once the
 * mail holds its command line; news that cannot be written costs only the
 * news. */
int16_t write_gift(const char *command, const char *news)
{
    char name[16];
    mail_name(name);
    const char *mail[3] = {letter, tips[draw_tip()], command};
    if (append_lines(name, mail, 3, 2) != 0) {
        say_unwritten(name);
        return 1;
    }
    write_news_entry(news);
    return 0;
}

int16_t write_news_entry(const char *text)
{
    const char *entry[2] = {text, separator};
    if (append_lines(NEWS_FILE, entry, 2, 0) != 0) {
        say_unwritten(NEWS_FILE);
        return 1;
    }
    return 0;
}
