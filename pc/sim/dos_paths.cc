/* dos_paths.cc -- DOS names to host paths: drive folders or shares, either slash, any case. */
#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include "pc/sim/machine.h"
#include "pc/sim/smb.h"

static int is_sep(char c)
{
    return c == '\\' || c == '/';
}

// Adds a slash unless host is empty or already ends in one, and part need not be terminated. With
// cap 7, "/srv" takes "A" exactly: 4 + 1 + 1 and the NUL. When it does not fit, host is left as it
// was.
static int append(char *host, int cap, const char *part, int len)
{
    int n = (int)strlen(host);
    int slash = n > 0 && host[n - 1] != '/';
    if (n + slash + len + 1 > cap)
        return -1;
    if (slash)
        host[n++] = '/';
    memcpy(host + n, part, (size_t)len);
    host[n + len] = 0;
    return 0;
}

/* The entry of folder `dir` whose name equals part but for case. */
static int match_entry(const char *dir, const char *part, char *found, int cap)
{
    DIR *d = opendir(*dir ? dir : ".");
    struct dirent *e;
    int ok = 0;
    if (!d)
        return 0;
    // Of names that differ only in case, the first that readdir gives wins.
    while ((e = readdir(d)) != 0)
        if (strcasecmp(e->d_name, part) == 0 && (int)strlen(e->d_name) < cap) {
            strcpy(found, e->d_name);
            ok = 1;
            break;
        }
    closedir(d);
    return ok;
}

static const char *drive_root(char letter)
{
    char var[] = "PC_DRIVE_X";
    var[9] = (char)toupper((unsigned char)letter);
    const char *v = getenv(var);
    if (v && *v)
        return v;
    // Any other letter without its variable has no root, which path_resolve answers with 3.
    return var[9] == 'C' || var[9] == 'Z' ? "/" : 0;   /* Z: keeps the host's root when C: is moved */
}

/* A path on a share: the server matches names in any case itself, and
 * says what is missing when the path is used. */
static int share_path(const char *root, const char *s, char *url, int cap)
{
    if ((int)strlen(root) + 1 > cap)
        return 3;
    strcpy(url, root);
    int top = (int)strlen(url);
    // Stops at the prefix, so its own slashes stay; top then marks the end of the root.
    while (top > (int)strlen(SMB_PREFIX) && url[top - 1] == '/')
        url[--top] = 0;
    while (*s) {
        while (is_sep(*s))
            s++;
        int len = 0;
        while (s[len] && !is_sep(s[len]))
            len++;
        if (len == 0)
            break;
        if (len == 2 && s[0] == '.' && s[1] == '.') {
            char *slash = strrchr(url, '/');
            // Only a slash at or past top was added here, so ".." at the root does nothing.
            if (slash && slash - url >= top)
                *slash = 0;
        } else if (!(len == 1 && s[0] == '.') && append(url, cap, s, len) < 0) {
            return 3;
        }
        s += len;
    }
    return 0;
}

// Returns 0 for a path found, 2 when only the last name is missing, 3 for a missing folder, an
// unknown drive or a path too long. With "/docs" on the host, "C:\Docs\new.txt" under root "/"
// gives "/docs/new.txt" and 2. A share path gives 0 without a look at the server.
int path_resolve(const char *dos, char *host, int cap)
{
    const char *s = dos;
    const char *root = 0;
    if (isalpha((unsigned char)s[0]) && s[1] == ':') {
        root = drive_root(s[0]);
        if (!root)
            return 3;
        s += 2;
    } else if (is_sep(s[0]) || smb_url(drive_root('C'))) {
        root = drive_root('C');     /* a program on a share starts in its root */
    }
    if (smb_url(root))
        return share_path(root, s, host, cap);
    if ((int)strlen(root ? root : ".") + 1 > cap)
        return 3;
    strcpy(host, root ? root : ".");
    while (*s) {
        while (is_sep(*s))
            s++;
        if (!*s)
            break;
        const char *end = s;
        while (*end && !is_sep(*end))
            end++;
        int len = (int)(end - s);
        // One trailing separator still leaves the name last; two do not.
        int last = !*end || (is_sep(*end) && !end[1]);
        char part[256], found[256];
        if (len >= (int)sizeof part)
            return 3;
        memcpy(part, s, (size_t)len);
        part[len] = 0;
        s = end;
        if (strcmp(part, ".") == 0)
            continue;
        int n = (int)strlen(host);
        if (append(host, cap, part, len) < 0)
            return 3;
        struct stat st;
        // The exact spelling is tried first, sparing a folder scan; lstat also accepts a link
        // whose target is gone.
        if (strcmp(part, "..") == 0 || lstat(host, &st) == 0)
            continue;
        // Cuts off the failed spelling and any slash added with it, leaving the folder to search.
        host[n] = 0;
        if (match_entry(host, part, found, (int)sizeof found)) {
            if (append(host, cap, found, (int)strlen(found)) < 0)
                return 3;
            continue;
        }
        // The name goes back as the caller spelt it, so after a 2 host holds the full path of the
        // missing file.
        if (append(host, cap, part, len) < 0)
            return 3;
        return last ? 2 : 3;
    }
    return 0;
}
