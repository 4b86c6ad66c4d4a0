/* modlist.cc -- fuzz target for LORD's module list: the first byte picks the
 * line to take out, the rest is 3RDPARTY.DAT.  The rewrite keeps the lines
 * the sysop saw but for the two taken out and the empty ones, in order, and
 * every byte past them as it stood. */
#include <string.h>

#include "config/eldcfg.h"
#include "config/shared/files.h"
#include "fuzz/fuzz.h"

/* The lines the listing saw, as the kept part of the new file must hold them. */
static std::string kept_lines(const std::string &old, int16_t n)
{
    std::string window = old.substr(0, LINE_BUF_SIZE), want;
    uint16_t got = (uint16_t)window.size(), start = 0, k = 0;
    for (uint16_t i = 0; i < got && k < LIST_LINES; i++) {
        uint16_t end = line_end(window.data(), i, got);
        if (!end)
            continue;
        k++;
        if (i > start && !(n < LIST_LINES && (k == n || k == n + 1)))
            want += window.substr(start, i - start) + "\r\n";
        i = (uint16_t)(i + end - 1);
        start = (uint16_t)(i + 1);
    }
    return want;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz_fresh();
    int16_t n = (int16_t)(data[0] % 24);
    const std::string old((const char *)data + 1, size - 1);
    fuzz_put(LIST_NAME, old);
    if (read_in_3rd(LIST_NAME) != 0)
        fuzz_fail("a readable list was not read");
    for (int k = 0; k < LIST_LINES; k++)
        if (strlen(mod_list[k]) > 80)
            fuzz_fail("a listed line past its capacity");
    int16_t rc = rewrite_list(n);
    const std::string now = fuzz_file(LIST_NAME);
    if (n < 1 || n > LIST_LINES) {
        if (rc == 0 || now != old)
            fuzz_fail("a line number out of range changed the list");
        return 0;
    }
    if (rc != 0)
        fuzz_fail("a list on a roomy disk was not rewritten");
    std::string want = kept_lines(old, n);
    if (now.compare(0, want.size(), want) != 0)
        fuzz_fail("the lines the sysop saw were not kept in order");
    if (old.size() > LINE_BUF_SIZE + 1) {
        std::string tail = old.substr(LINE_BUF_SIZE + 1);
        if (now.size() < tail.size() || now.compare(now.size() - tail.size(), tail.size(), tail) != 0)
            fuzz_fail("bytes past the listing were not kept");
    }
    if (fuzz_file("3RDPARTY.$$$") != "<missing>")
        fuzz_fail("the copy beside the list was left");
    return 0;
}
