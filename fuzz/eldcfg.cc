/* eldcfg.cc -- fuzz target for ELDCFG's settings: the input is ELDERON.CFG;
 * what is saved must read back as the same five settings, and a file that
 * was not read whole must be kept, byte for byte, as ELDERON.BAK. */
#include <string.h>

#include "config/eldcfg.h"
#include "fuzz/fuzz.h"

struct settings {
    char sysop[CFG_TEXT], board[CFG_TEXT], misc1[CFG_TEXT];
    int16_t added, add_dropfile;
};

static void take(struct settings *s)
{
    memcpy(s->sysop, sysop, CFG_TEXT);
    memcpy(s->board, board, CFG_TEXT);
    memcpy(s->misc1, misc1, CFG_TEXT);
    s->added = added;
    s->add_dropfile = add_dropfile;
}

static int same(const struct settings *a, const struct settings *b)
{
    return strcmp(a->sysop, b->sysop) == 0 && strcmp(a->board, b->board) == 0 &&
           strcmp(a->misc1, b->misc1) == 0 && a->added == b->added &&
           a->add_dropfile == b->add_dropfile;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_fresh();
    fuzz_put("ELDERON.CFG", data, size);
    struct settings read, back;
    if (read_in_cfg(CFG_NAME) != 0)
        fuzz_fail("a readable settings file was not read");
    if (strlen(sysop) > 80 || strlen(board) > 80 || strlen(misc1) > 80)
        fuzz_fail("a setting past its capacity");
    take(&read);
    int16_t whole = cfg_whole;
    save_config();
    std::string kept = fuzz_file(BACKUP_NAME);
    if (whole ? kept != "<missing>" : kept != std::string((const char *)data, size))
        fuzz_fail("the old file was not kept, or kept when it was read whole");
    if (read_in_cfg(CFG_NAME) != 0)
        fuzz_fail("the saved file cannot be read");
    take(&back);
    if (!same(&read, &back))
        fuzz_fail("what was saved reads back otherwise");
    return 0;
}
