/* dos_smb.cc -- drives on an SMB2/3 share through libsmbclient: DOS's file calls, sharing modes kept by the server. */
#include "pc/sim/smb.h"

#include <ctype.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "pc/pc.h"

/* libsmbclient and the hundred libraries it pulls in are loaded only by a
 * machine with a drive on a share: loading them costs every start of a
 * machine more CPU than a whole visit to the module. */
#define SMB_CALLS(X) \
    X(smbc_close) \
    X(smbc_closedir) \
    X(smbc_free_context) \
    X(smbc_ftruncate) \
    X(smbc_init_context) \
    X(smbc_lseek) \
    X(smbc_new_context) \
    X(smbc_open) \
    X(smbc_opendir) \
    X(smbc_read) \
    X(smbc_readdirplus) \
    X(smbc_rename) \
    X(smbc_setFunctionAuthDataWithContext) \
    X(smbc_setOptionFallbackAfterKerberos) \
    X(smbc_setOptionNoAutoAnonymousLogin) \
    X(smbc_setOptionOpenShareMode) \
    X(smbc_setOptionProtocols) \
    X(smbc_setOptionUseKerberos) \
    X(smbc_setTimeout) \
    X(smbc_set_context) \
    X(smbc_setxattr) \
    X(smbc_stat) \
    X(smbc_unlink) \
    X(smbc_write)
// Carries DOS file calls to an SMB share for drives whose root is a share's url. At start-up
// smb_attach loads the library, reads the login, makes the one context and opens each such root,
// ending the program if a step fails. The file calls then run through that context and return a
// result or a negated PC_ error code, except smb_seek, which fails with a plain -1. The share mode
// is a setting of the context and not an argument of an open, so a call that opens or looks up a
// name sets it first.
#define SMB_POINTER(f) static decltype(&::f) use_##f;
SMB_CALLS(SMB_POINTER)

static int smb_load(void)
{
    // RTLD_NOW resolves the library's symbols here, so one that cannot be resolved fails at
    // start-up and not in the middle of a file call. The handle is not closed, as the use_
    // pointers point into the library until the program ends.
    void *lib = dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return -1;
// Stops at the first name that is not found; dlerror then still holds the reason for smb_attach to
// print.
#define SMB_FIND(f) \
    if (!(use_##f = (decltype(use_##f))dlsym(lib, #f))) \
        return -1;
    SMB_CALLS(SMB_FIND)
    return 0;
}

// From here on the plain names mean the loaded pointers. These lines must stay below the uses of
// SMB_CALLS, since &::f in SMB_POINTER would otherwise name the pointer being declared. A new
// library call needs an entry both in SMB_CALLS and here.
#define smbc_close use_smbc_close
#define smbc_closedir use_smbc_closedir
#define smbc_free_context use_smbc_free_context
#define smbc_ftruncate use_smbc_ftruncate
#define smbc_init_context use_smbc_init_context
#define smbc_lseek use_smbc_lseek
#define smbc_new_context use_smbc_new_context
#define smbc_open use_smbc_open
#define smbc_opendir use_smbc_opendir
#define smbc_read use_smbc_read
#define smbc_readdirplus use_smbc_readdirplus
#define smbc_rename use_smbc_rename
#define smbc_setFunctionAuthDataWithContext use_smbc_setFunctionAuthDataWithContext
#define smbc_setOptionFallbackAfterKerberos use_smbc_setOptionFallbackAfterKerberos
#define smbc_setOptionNoAutoAnonymousLogin use_smbc_setOptionNoAutoAnonymousLogin
#define smbc_setOptionOpenShareMode use_smbc_setOptionOpenShareMode
#define smbc_setOptionProtocols use_smbc_setOptionProtocols
#define smbc_setOptionUseKerberos use_smbc_setOptionUseKerberos
#define smbc_setTimeout use_smbc_setTimeout
#define smbc_set_context use_smbc_set_context
#define smbc_setxattr use_smbc_setxattr
#define smbc_stat use_smbc_stat
#define smbc_unlink use_smbc_unlink
#define smbc_write use_smbc_write

#define CALL_TIMEOUT_MS 5000    /* a call the server does not answer by then fails */
#define ATTR_DIR 0x10
#define ATTR_ARCHIVE 0x20
#define ATTR_KEPT (PC_ATTR_READONLY | PC_ATTR_HIDDEN | PC_ATTR_SYSTEM)

// Null until smb_attach meets the first drive on a share, which is how it knows the library still
// has to be loaded.
static SMBCCTX *ctx;
// The three must stay the same size: read_auth fills each of them with the size of auth_user as
// its limit.
static char auth_user[128], auth_password[128], auth_domain[128];

/* libsmbclient opens folders and looks at names with the share mode the
 * last open set: those keep out no one. */
static void deny_none(void)
{
    smbc_setOptionOpenShareMode(ctx, SMBC_SHAREMODE_DENY_NONE);
}

int smb_url(const char *path)
{
    return path && strncmp(path, SMB_PREFIX, strlen(SMB_PREFIX)) == 0;
}

// The library calls this back when it needs a login. Empty fields become guest and WORKGROUP,
// while an empty password is passed on as it is.
static void auth(SMBCCTX *, const char *, const char *, char *wg, int wglen, char *un, int unlen,
                 char *pw, int pwlen)
{
    snprintf(wg, (size_t)wglen, "%s", auth_domain[0] ? auth_domain : "WORKGROUP");
    snprintf(un, (size_t)unlen, "%s", auth_user[0] ? auth_user : "guest");
    snprintf(pw, (size_t)pwlen, "%s", auth_password);
}

/* smbclient's authentication file: "username = ", "password = ", "domain = ". */
static int read_auth(const char *path)
{
    FILE *f = fopen(path, "r");
    char line[400];
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f)) {
        // The first equals sign splits the line, so a password may hold more of them; a line
        // without one is skipped.
        char *eq = strchr(line, '=');
        if (!eq)
            continue;
        char *key = line, *value = eq + 1;
        *eq = 0;
        while (isspace((unsigned char)*key)) key++;
        // Blanks are trimmed from both ends of the key but only from the front of the value, as
        // trailing blanks may belong to a password. "password = a=b " gives the key "password" and
        // the value "a=b ", its last blank kept.
        for (char *e = eq - 1; e >= key && isspace((unsigned char)*e); e--) *e = 0;
        while (isspace((unsigned char)*value)) value++;
        value[strcspn(value, "\r\n")] = 0;
        // Unknown keys are ignored, and the last of a repeated key wins.
        char *to = !strcmp(key, "username") ? auth_user : !strcmp(key, "password") ? auth_password
                 : !strcmp(key, "domain") ? auth_domain : 0;
        if (to)
            snprintf(to, sizeof auth_user, "%s", value);
    }
    fclose(f);
    return 0;
}

// Looks at auth_user, so read_auth must have run before. Returns null on failure, with the
// unfinished context already freed.
static SMBCCTX *new_context(const char *min_proto, const char *max_proto)
{
    SMBCCTX *c = smbc_new_context();
    if (!c)
        return 0;
    smbc_setOptionUseKerberos(c, 0);
    smbc_setOptionFallbackAfterKerberos(c, 1);
    smbc_setOptionNoAutoAnonymousLogin(c, auth_user[0] != 0);    /* a refused login is not a guest's */
    smbc_setTimeout(c, CALL_TIMEOUT_MS);
    smbc_setFunctionAuthDataWithContext(c, auth);
    if (!smbc_init_context(c)) {
        smbc_free_context(c, 0);
        return 0;
    }
    smbc_setOptionProtocols(c, min_proto, max_proto);
    return c;
}

static const char *why(int err)
{
    switch (err) {
    case ECONNREFUSED: case EHOSTUNREACH: case ENETUNREACH: case ETIMEDOUT: case ECONNRESET:
        return "the server cannot be reached";
    case EACCES: case EPERM:
        return "the server refused the login";
    case ENOENT: case ENODEV: case ENOTDIR:
        return "no such share or folder on the server";
    default:
        return strerror(err);
    }
}

/* A server that answers only SMB1 is refused by name: SMB1 holds every
 * refused open about a second and starves beside SMB2/3 clients. */
static int only_smb1(const char *root)
{
    // The probe needs a context of its own that speaks NT1 and nothing else, so a root that opens
    // through it proves SMB1. The old context is remembered because smbc_opendir works on
    // whichever one is current.
    SMBCCTX *old = smbc_set_context(0), *c = new_context("NT1", "NT1");
    int yes = 0;
    if (c) {
        smbc_set_context(c);
        int dh = smbc_opendir(root);
        if (dh >= 0) {
            smbc_closedir(dh);
            yes = 1;
        }
        smbc_set_context(0);
        smbc_free_context(c, 1);
    }
    // Put back on both paths, or later file calls would run without the context they were set up
    // with.
    smbc_set_context(old);
    return yes;
}

void smb_attach(void)
{
    for (char letter = 'A'; letter <= 'Z'; letter++) {
        char var[] = "PC_DRIVE_X";
        // Index 9 is the X, so the letter C looks up PC_DRIVE_C.
        var[9] = letter;
        const char *root = getenv(var);
        if (!smb_url(root))
            continue;
        if (!ctx) {
            if (smb_load() != 0) {
                fprintf(stderr, "%s=%s: no SMB client: %s\n", var, root, dlerror());
                exit(3);
            }
            const char *file = getenv("PC_SMB_AUTH");
            // Without the variable auth_user stays empty and the login is a guest's.
            if (file && *file && read_auth(file) != 0) {
                fprintf(stderr, "PC_SMB_AUTH=%s: the file cannot be read\n", file);
                exit(3);
            }
            ctx = new_context("SMB2_02", "SMB3");
            if (!ctx) {
                fprintf(stderr, "%s=%s: no SMB client: %s\n", var, root, strerror(errno));
                exit(3);
            }
            smbc_set_context(ctx);
        }
        int dh = smbc_opendir(root);
        if (dh < 0) {
            // Saved at once, since the SMB1 probe makes library calls that overwrite errno.
            int err = errno;
            // A refused login already shows a server that answers, so only other errors are worth
            // the probe.
            if (err != EACCES && err != EPERM && only_smb1(root))
                fprintf(stderr, "%s=%s: the server speaks only SMB1; give it server min protocol = SMB2_02\n",
                        var, root);
            else
                fprintf(stderr, "%s=%s: %s\n", var, root, why(err));
            exit(3);
        }
        smbc_closedir(dh);
    }
}

/* The folder part of a url: "" when the url names the share itself. */
static int parent_missing(const char *url)
{
    char dir[1024];
    snprintf(dir, sizeof dir, "%s", url);
    char *slash = strrchr(dir, '/');
    if (!slash || slash - dir <= (int)strlen(SMB_PREFIX))
        return 0;
    *slash = 0;
    struct stat st;
    deny_none();
    // Only a clear "not there" counts as missing; a time-out or refusal leaves the caller with its
    // file-not-found.
    if (smbc_stat(dir, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return !S_ISDIR(st.st_mode);
}

static int dos_error(int err, const char *url)
{
    switch (err) {
    case EBUSY: return PC_ESHARE;
    case EEXIST: return PC_EEXIST;
    case ENOTDIR: return PC_ENOPATH;
    // DOS tells a missing file from a missing folder, but ENOENT does not, so the folder is looked
    // up with one more request. Calls on an open handle have no url and pass null.
    case ENOENT: return url && parent_missing(url) ? PC_ENOPATH : PC_ENOENT;
    case EMFILE: case ENFILE: return PC_EMFILE;
    default: return PC_EACCES;    /* refused, or no answer in time */
    }
}

static smbc_share_mode share_mode(uint8_t sharing)
{
    switch (sharing) {
    case PC_DENY_ALL: return SMBC_SHAREMODE_DENY_ALL;
    case PC_DENY_WRITE: return SMBC_SHAREMODE_DENY_WRITE;
    case PC_DENY_READ: return SMBC_SHAREMODE_DENY_READ;
    case PC_DENY_NONE: return SMBC_SHAREMODE_DENY_NONE;
    default: return SMBC_SHAREMODE_DENY_DOS;
    }
}

int smb_open(const char *url, uint8_t access, uint8_t sharing, int create, uint16_t attr)
{
    int flags = access == PC_READ ? O_RDONLY : access == PC_WRITE ? O_WRONLY : O_RDWR;
    // A create opens for reading and writing whatever access says: 2 fails if the file exists, any
    // other nonzero value empties it.
    if (create)
        flags = O_RDWR | O_CREAT | (create == 2 ? O_EXCL : O_TRUNC);
    smbc_setOptionOpenShareMode(ctx, share_mode(sharing));
    int fd = smbc_open(url, flags, 0666);
    if (fd < 0)
        return -dos_error(errno, url);
    // The result is ignored: the file is open by now, and the call succeeds even if its attributes
    // cannot be set.
    if (create && (attr & ATTR_KEPT))
        smb_set_attr(url, attr);
    return fd;
}

int smb_read(int fd, void *buf, uint16_t n)
{
    ssize_t got = smbc_read(fd, buf, n);
    return got < 0 ? -dos_error(errno, 0) : (int)got;
}

int smb_write(int fd, const void *buf, uint16_t n)
{
    // In DOS a write of no bytes cuts or extends the file to the current position.
    if (n == 0) {
        off_t at = smbc_lseek(fd, 0, SEEK_CUR);
        if (at < 0 || smbc_ftruncate(fd, at) != 0)
            return -dos_error(errno, 0);
        return 0;
    }
    uint16_t done = 0;
    while (done < n) {
        ssize_t put = smbc_write(fd, (const char *)buf + done, n - done);
        // Once some bytes are written, a failure is reported as a short count and not as an error.
        if (put <= 0)
            return done ? done : -dos_error(errno, 0);
        done = (uint16_t)(done + put);
    }
    return done;
}

int32_t smb_seek(int fd, int32_t off, int whence)
{
    off_t at = smbc_lseek(fd, off, whence);
    // Positions are signed 32-bit values here, so anything past 0x7FFFFFFF counts as a failure.
    if (at < 0 || at > 0x7FFFFFFF)
        return -1;
    return (int32_t)at;
}

int smb_close(int fd)
{
    return smbc_close(fd) == 0 ? 0 : -dos_error(errno, 0);
}

/* The server refuses to delete or rename a file that any client holds. */
int smb_delete(const char *url)
{
    struct stat st;
    deny_none();
    if (smbc_stat(url, &st) != 0)
        return -dos_error(errno, url);
    if (S_ISDIR(st.st_mode))
        return -PC_EACCES;      /* its unlink would take an empty folder */
    return smbc_unlink(url) == 0 ? 0 : -dos_error(errno, url);
}

/* libsmbclient's rename replaces a file at the new name: one there is
 * refused first.  Between that look and the rename another client may
 * make the name, and it is then replaced. */
int smb_rename(const char *from, const char *to)
{
    struct stat st;
    deny_none();
    if (smbc_stat(from, &st) != 0)
        return -dos_error(errno, from);
    if (S_ISDIR(st.st_mode))
        return -PC_EACCES;
    if (smbc_stat(to, &st) == 0)
        return -PC_EACCES;
    // ENOENT is the wanted answer, that the new name is free. If its folder is missing too, the
    // rename fails and dos_error sorts that out.
    if (errno != ENOENT)
        return -dos_error(errno, to);
    return smbc_rename(from, to) == 0 ? 0 : -dos_error(errno, to);
}

/* The attributes as the folder's listing gives them (libsmbclient's
 * stat folds them into mode bits a folder always has); the archive bit is
 * left out, as on host folders. */
int smb_attr(const char *url)
{
    char dir[1024];
    snprintf(dir, sizeof dir, "%s", url);
    char *name = strrchr(dir, '/');
    if (!name || name - dir < (int)strlen(SMB_PREFIX))
        return -PC_ENOENT;
    *name++ = 0;
    deny_none();
    int dh = smbc_opendir(dir);
    if (dh < 0)
        return -(errno == ENOENT || errno == ENOTDIR ? PC_ENOPATH : dos_error(errno, 0));
    const struct libsmb_file_info *info;
    // Doubles as the loop's condition and as the answer when no name matches. Names compare
    // without case, as in DOS; a folder listed as 0x30 comes back as 0x10.
    int attr = -PC_ENOENT;
    while (attr < 0 && (info = smbc_readdirplus(dh)) != 0)
        if (!strcasecmp(info->name, name))
            attr = (int)(info->attrs & (ATTR_KEPT | ATTR_DIR));
    smbc_closedir(dh);
    return attr;
}

int smb_set_attr(const char *url, uint16_t attr)
{
    // Gives the error for a missing name and tells whether the folder bit must be kept in the new
    // value.
    int now = smb_attr(url);
    if (now < 0)
        return now;
    int want = (attr & ATTR_KEPT) | (now & ATTR_DIR);
    char mode[16];
    // Clearing a file's attributes sends "0x20", clearing a folder's sends "0x10".
    int n = snprintf(mode, sizeof mode, "0x%x", want ? want : ATTR_ARCHIVE);   /* 0 would change nothing */
    if (smbc_setxattr(url, "system.dos_attr.mode", mode, (size_t)n, 0) < 0)
        return -dos_error(errno, url);
    return 0;
}

int smb_list(const char *url, void (*take)(const struct dir_entry *e, void *arg), void *arg)
{
    deny_none();
    int dh = smbc_opendir(url);
    if (dh < 0)
        return -(errno == ENOENT || errno == ENOTDIR ? PC_ENOPATH : dos_error(errno, 0));
    const struct libsmb_file_info *info;
    // One entry is reused for the whole listing, so take must copy what it wants to keep.
    struct dir_entry e;
    while ((info = smbc_readdirplus(dh)) != 0) {
        if (!strcmp(info->name, ".") || !strcmp(info->name, ".."))
            continue;
        snprintf(e.name, sizeof e.name, "%s", info->name);
        e.attr = (uint8_t)(info->attrs & (ATTR_KEPT | ATTR_DIR));
        // A file of 3221225472 bytes is listed as 2147483647, the highest position smb_seek can
        // return.
        e.size = info->size > 0x7FFFFFFF ? 0x7FFFFFFF : (uint32_t)info->size;
        e.mtime = info->mtime_ts.tv_sec;
        take(&e, arg);
    }
    smbc_closedir(dh);
    return 0;
}
