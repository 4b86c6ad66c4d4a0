/* modlist.cc -- fuzz target for LORD's module list: the first byte picks the
 * line to take out, the rest is 3RDPARTY.DAT.  The rewrite keeps every line
 * but for the two taken out and the empty ones of the first page, in order,
 * and every byte after the last line end as it stood. */
#include <string.h>

#include <algorithm>
#include <vector>

#include "config/eldcfg.h"
#include "files/files.h"
#include "fuzz/fuzz.h"
#include "pc/sim/sim.h"

/* The list as the rewrite must leave it; *listed is 0 when n names no line listed. */
static std::string rewritten(const std::string &old, int16_t n, int *listed)
{
    struct piece { std::string text, end; };
    std::vector<piece> lines;
    uint16_t got = (uint16_t)std::min<size_t>(old.size(), 65535), start = 0;
    for (uint16_t i = 0; i < got; i++) {
        uint16_t end = line_end(old.data(), i, got);
        if (!end)
            continue;
        lines.push_back({old.substr(start, i - start), old.substr(i, end)});
        i = (uint16_t)(i + end - 1);
        start = (uint16_t)(i + 1);
    }
    int last = std::max<int>(LIST_LINES, (int)lines.size());
    *listed = n >= 1 && n <= last;
    if (!*listed)
        return old;
    std::string want;
    for (int k = 1; k <= (int)lines.size(); k++) {
        if (n < last && (k == n || k == n + 1))
            continue;
        const piece &p = lines[k - 1];
        if (k > LIST_LINES)
            want += p.text + p.end;
        else if (!p.text.empty())
            want += p.text + "\r\n";
    }
    return want + old.substr(start, got - start);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz_fresh();
    int16_t n = (int16_t)data[0];
    const std::string old((const char *)data + 1, size - 1);
    fuzz_put(LIST_NAME, old);
    sim_keys_text(std::string(250, ' ').c_str());  /* a key for each page's pause */
    if (read_in_3rd(LIST_NAME) != 0)
        fuzz_fail("a readable list was not read");
    for (int k = 0; k < LIST_LINES; k++)
        if (strlen(mod_list[k]) > 80)
            fuzz_fail("a listed line past its capacity");
    int16_t rc = rewrite_list(n);
    const std::string now = fuzz_file(LIST_NAME);
    int listed;
    const std::string want = rewritten(old, n, &listed);
    if (!listed) {
        if (rc != REWRITE_NONE || now != old)
            fuzz_fail("a line number out of range changed the list");
        return 0;
    }
    if (rc != 0)
        fuzz_fail("a list on a roomy disk was not rewritten");
    if (now != want)
        fuzz_fail("the rewrite did not keep every other line and byte");
    if (fuzz_file("3RDPARTY.$$$") != "<missing>")
        fuzz_fail("the copy beside the list was left");
    return 0;
}
