/* dos_share.cc -- DOS sharing modes on host folders: our own locks and dosemu2's, kept together. */
#define _GNU_SOURCE 1
#include "pc/sim/share.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "pc/pc.h"

/* Each open records what it does (reads, writes, in compatibility mode or
 * with a sharing mode) and what it denies, twice:
 *  - our own: shared OFD locks on one byte per fact, far past any data;
 *  - dosemu2's, so that its nodes and ours keep each other out: under
 *    /tmp/dosemu2_<uid>/dosemu2_sh, one folder per fact, named by the
 *    file's absolute host path with '\' for '/' and a suffix (none for "the
 *    file is open").  A holder keeps a shared flock on the folder and a
 *    file of its own inside it (flocked too, so a stale one can be told and
 *    swept); a folder is never empty while held, and the last one out
 *    removes it (we stay in ours till we end, see lock_dir).  A fact is
 *    held when an exclusive flock on its folder fails.  The same kind of lock on the plain name in dosemu2_ex keeps an
 *    open's look and take whole against every other open. */
#define LOCK_BASE 0x7FFFFF00
enum { READING, WRITING, DENY_READ, DENY_WRITE, COMPAT, NONCOMPAT, OPENED };

static const char *const emu_suffix[] = {".R", ".W", ".denyR", ".denyW", ".compat", ".noncompat", ""};

static const char *emu_base(void)
{
    static char base[64];
    if (!base[0]) {
        snprintf(base, sizeof base, "/tmp/dosemu2_%d", (int)getuid());
        if (mkdir(base, 0755) != 0 && errno != EEXIST)
            base[0] = 0;
    }
    return base;
}

/* Stale holders' files (their flock went with their process) go. */
static void sweep(const char *folder)
{
    DIR *d = opendir(folder);
    struct dirent *e;
    if (!d)
        return;
    while ((e = readdir(d)) != 0) {
        char path[SHARE_PATH_MAX + 300];
        if (strncmp(e->d_name, "LCK..", 5) != 0)
            continue;
        snprintf(path, sizeof path, "%s/%s", folder, e->d_name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_SH | LOCK_NB) == 0)
            unlink(path);
        close(fd);
    }
    closedir(d);
}

/* A folder stays made after its last hold here ends: our flocked file
 * stays in it, which keeps it from going, and only the flock on the
 * folder is dropped.  Holding the fact again is then one flock, where
 * making and removing a folder costs two inodes.  To every other process
 * the fact is free, as a folder is to dosemu2 while any holder's file is
 * in it.  The copy a fork makes is not its own: a flock acts on the open
 * the two share. */
#define DIRS 128                /* held at once: at most 15 handles of 6 facts, and gates */
#define FDS_A_DIR 8             /* of the open-file limit, what one kept folder may take */

static struct lock_dir {
    pid_t owner;                /* 0: free */
    int refs;                   /* holds here: one flock serves them all */
    int dir_fd, own_fd;
    dev_t dev;
    ino_t ino;
    unsigned used;              /* the oldest unheld one goes first */
    uint32_t hash;              /* of folder, looked at first */
    char folder[SHARE_PATH_MAX];
    char own[SHARE_PATH_MAX + 32];
} dirs[DIRS];
static int dirs_used;           /* slots ever taken, the lowest first: only those are looked at */
static unsigned use_count;

static void let_go(struct lock_dir *d)
{
    unlink(d->own);
    close(d->own_fd);
    rmdir(d->folder);           /* fails while others hold it */
    close(d->dir_fd);
    d->owner = 0;
}

/* What a program leaves at its normal end, or at a signal's (the calls
 * are safe in a handler); a killed one's files are stale and swept. */
static void drop_ready(void);

void share_end(void)
{
    pid_t me = getpid();
    drop_ready();
    for (int i = 0; i < dirs_used; i++)
        if (dirs[i].owner == me)
            let_go(&dirs[i]);
}

static void end_at_exit(void)
{
    static int done;
    if (!done++)
        atexit(share_end);
}

static uint32_t hash_of(const char *s)
{
    uint32_t h = 2166136261u;
    while (*s)
        h = (h ^ (uint8_t)*s++) * 16777619u;
    return h;
}

static struct lock_dir *find_dir(const char *folder, pid_t me)
{
    uint32_t h = hash_of(folder);
    for (int i = 0; i < dirs_used; i++)
        if (dirs[i].owner == me && dirs[i].hash == h && strcmp(dirs[i].folder, folder) == 0)
            return &dirs[i];
    return 0;
}

/* A slot for a new folder: a free one, one a fork left us, or the oldest
 * unheld once we keep as many as the open-file limit allows (two files
 * each; a small limit is left mostly to the program). */
static struct lock_dir *new_dir(pid_t me)
{
    static int keep;
    struct lock_dir *old = 0, *free_slot = 0;
    int mine = 0;
    if (!keep) {
        struct rlimit r;
        end_at_exit();
        keep = getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < (rlim_t)DIRS * FDS_A_DIR
                   ? (int)(r.rlim_cur / FDS_A_DIR) + 1 : DIRS;
    }
    for (int i = 0; i < dirs_used; i++) {
        struct lock_dir *d = &dirs[i];
        if (d->owner && d->owner != me) {
            close(d->own_fd);   /* our copies only: the parent's flocks stay */
            close(d->dir_fd);
            d->owner = 0;
        }
        if (!d->owner) {
            free_slot = free_slot ? free_slot : d;
            continue;
        }
        mine++;
        if (!d->refs && (!old || d->used < old->used))
            old = d;
    }
    if (mine < keep || !old) {
        if (free_slot)
            return free_slot;
        if (dirs_used < DIRS)
            return &dirs[dirs_used++];
    }
    if (old)
        let_go(old);
    return old;
}

/* A folder of our own beside the locks, under a name no lock has (theirs
 * begin with a backslash), with our flocked file in it: the fd, or -1. */
static int make_tmp(const char *top, const char *name, char *tmp, char *own_tmp)
{
    if (snprintf(tmp, SHARE_PATH_MAX, "%s/.%s.XXXXXX", top, name) >= SHARE_PATH_MAX)
        return -1;
    int made = 0;
    for (int tries = 0; !made && tries < 100; tries++) {
        tmp[strlen(tmp) - 6] = 0;
        strcat(tmp, "XXXXXX");
        made = mkdtemp(tmp) != 0;
        if (!made && (errno != ENOENT || (mkdir(top, 0775) != 0 && errno != EEXIST)))
            return -1;          /* else the top folder was missing, or went meanwhile */
    }
    snprintf(own_tmp, SHARE_PATH_MAX + 32, "%s/LCK..%d_XXXXXX", tmp, (int)getpid());
    int fd = made ? mkostemp(own_tmp, O_CLOEXEC) : -1;
    if (fd < 0) {
        rmdir(tmp);
        return -1;
    }
    flock(fd, LOCK_EX);
    return fd;
}

/* Such folders made before they are needed: a node waiting for its caller
 * makes a few, and the first opens of the call only move them into place.
 * A fork's copies are its parent's. */
#define READY 8

static struct ready_dir {
    pid_t owner;                /* 0: used */
    int ex;                     /* for dosemu2_ex, else dosemu2_sh */
    int fd;
    char tmp[SHARE_PATH_MAX];
    char own_tmp[SHARE_PATH_MAX + 32];
} ready[READY];

static int take_ready(int ex, char *tmp, char *own_tmp)
{
    for (int i = 0; i < READY; i++)
        if (ready[i].owner == getpid() && ready[i].ex == ex) {
            ready[i].owner = 0;
            strcpy(tmp, ready[i].tmp);
            strcpy(own_tmp, ready[i].own_tmp);
            return ready[i].fd;
        }
    return -1;
}

static void drop_ready(void)
{
    for (int i = 0; i < READY; i++)
        if (ready[i].owner == getpid()) {
            ready[i].owner = 0;
            unlink(ready[i].own_tmp);
            rmdir(ready[i].tmp);
            close(ready[i].fd);
        }
}

/* Makes the folder and puts our file in it.  The file is made in a folder
 * of its own and moved in with it, or alone into a folder already there,
 * so that no one sees the folder empty and removes it under us. */
static int make_dir(const char *top, int ex, const char *name, struct lock_dir *d)
{
    char tmp[SHARE_PATH_MAX], own_tmp[SHARE_PATH_MAX + 32];
    int fd = take_ready(ex, tmp, own_tmp);
    if (fd < 0 && (fd = make_tmp(top, name, tmp, own_tmp)) < 0)
        return -1;
    snprintf(d->own, sizeof d->own, "%s/%s", d->folder, strrchr(own_tmp, '/') + 1);
    for (int tries = 0; tries < 100; tries++) {
        if (rename(tmp, d->folder) == 0)
            goto mine;          /* a new folder: no one else's file is in it */
        if (errno != EEXIST && errno != ENOTEMPTY)
            break;
        if (rename(own_tmp, d->own) == 0) {
            rmdir(tmp);
            goto placed;
        }
        if (errno != ENOENT)
            break;              /* else the folder went meanwhile: move the whole again */
    }
    unlink(own_tmp);
    rmdir(tmp);
    close(fd);
    return -1;
placed:
    sweep(d->folder);
mine:
    d->own_fd = fd;
    struct stat st;
    d->dir_fd = open(d->folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->dir_fd < 0 || fstat(d->dir_fd, &st) != 0) {
        unlink(d->own);
        close(fd);
        rmdir(d->folder);
        if (d->dir_fd >= 0)
            close(d->dir_fd);
        return -1;
    }
    d->dev = st.st_dev;
    d->ino = st.st_ino;
    return 0;
}

/* Holds the folder `name` under `kind` (dosemu2_sh or dosemu2_ex): shared,
 * or exclusive and waiting for it.  The slot, or -1. */
static int emu_take(const char *kind, const char *name, int excl)
{
    const char *base = emu_base();
    char top[SHARE_PATH_MAX], folder[SHARE_PATH_MAX];
    if (!base[0] || snprintf(top, sizeof top, "%s/%s", base, kind) >= (int)sizeof top ||
        snprintf(folder, sizeof folder, "%s/%s", top, name) >= (int)sizeof folder)
        return -1;
    pid_t me = getpid();
    struct lock_dir *d = find_dir(folder, me);
    struct stat st;
    if (d && !d->refs && (stat(folder, &st) != 0 || st.st_dev != d->dev || st.st_ino != d->ino)) {
        let_go(d);              /* removed by force (a cleaner of /tmp): made again */
        d = 0;
    }
    if (!d) {
        if (!(d = new_dir(me)))
            return -1;
        strcpy(d->folder, folder);
        d->hash = hash_of(folder);
        if (make_dir(top, strcmp(kind, "dosemu2_ex") == 0, name, d) != 0)
            return -1;
        d->owner = me;
        d->refs = 0;
    }
    if (!d->refs && flock(d->dir_fd, excl ? LOCK_EX : LOCK_SH) != 0)
        return -1;
    d->refs++;
    d->used = ++use_count;
    return (int)(d - dirs);
}

static void emu_drop(int slot)
{
    struct lock_dir *d = slot >= 0 && slot < DIRS ? &dirs[slot] : 0;
    if (d && d->owner == getpid() && d->refs > 0 && --d->refs == 0)
        flock(d->dir_fd, LOCK_UN);
}

static int emu_held(const struct share_gate *g, int fact)
{
    char folder[SHARE_PATH_MAX];
    if (!g->name[0] || snprintf(folder, sizeof folder, "%s/dosemu2_sh/%s%s", emu_base(), g->name,
                                emu_suffix[fact]) >= (int)sizeof folder)
        return 0;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held && g->ex >= 0 && !find_dir(folder, getpid())) {
        sweep(folder);          /* what a holder that died left: no one takes it while we are in */
        rmdir(folder);
    }
    close(fd);
    return held;
}

static int ofd_lock(int fd, int fact, int take)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = take ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = LOCK_BASE + fact;
    fl.l_len = 1;
    if (take)
        return fcntl(fd, F_OFD_SETLK, &fl);
    if (fcntl(fd, F_OFD_GETLK, &fl) < 0)
        return 0;
    return fl.l_type != F_UNLCK;    /* 1: another open holds it */
}

static int held(const struct share_gate *g, int lock_fd, int fact)
{
    return (fact != OPENED && ofd_lock(lock_fd, fact, 0)) || (g && emu_held(g, fact));
}

/* dosemu2's name for a host path: the absolute path of its folder, then
 * the name as found, with '\' for every '/'.  None when too long. */
static void emu_name(const char *host, char *name, int cap)
{
    char dir[PATH_MAX], real[PATH_MAX];
    const char *slash = strrchr(host, '/');
    const char *leaf = slash ? slash + 1 : host;
    name[0] = 0;
    if (slash && slash == host)
        strcpy(dir, "/");
    else if (snprintf(dir, sizeof dir, "%.*s", slash ? (int)(slash - host) : 1, slash ? host : ".") >= (int)sizeof dir)
        return;
    if (!realpath(dir, real))
        return;
    int n = snprintf(name, (size_t)cap, "%s/%s", strcmp(real, "/") ? real : "", leaf);
    if (n >= cap) {
        name[0] = 0;
        return;
    }
    for (char *p = name; *p; p++)
        if (*p == '/')
            *p = '\\';
}

void share_enter(struct share_gate *g, const char *host)
{
    emu_name(host, g->name, (int)sizeof g->name);
    g->ex = g->name[0] ? emu_take("dosemu2_ex", g->name, 1) : -1;
}

void share_leave(struct share_gate *g)
{
    emu_drop(g->ex);
}

/* The rules of SHARE as dosemu2 keeps them: compatibility mode and the
 * sharing modes exclude each other, but for a read of a file no one
 * writes; within the sharing modes, what an open does must not be what
 * another denies, nor may it deny what another does. */
int share_refused(struct share_gate *g, int lock_fd, uint8_t access, uint8_t sharing)
{
    int reads = access != PC_WRITE, writes = access != PC_READ;
    int deny_read = sharing == PC_DENY_ALL || sharing == PC_DENY_READ;
    int deny_write = sharing == PC_DENY_ALL || sharing == PC_DENY_WRITE;
    if (sharing == 0) {
        if (!held(g, lock_fd, NONCOMPAT))
            return 0;
        return writes || held(g, lock_fd, DENY_READ) || held(g, lock_fd, WRITING);
    }
    int compat = held(g, lock_fd, COMPAT);
    int no = compat || (reads && held(g, lock_fd, DENY_READ)) ||
             (writes && held(g, lock_fd, DENY_WRITE)) || (deny_read && held(g, lock_fd, READING)) ||
             (deny_write && held(g, lock_fd, WRITING));
    if (no && !writes && !deny_read && compat && !held(g, lock_fd, WRITING))
        no = 0;
    return no;
}

void share_take(struct share_gate *g, int lock_fd, uint8_t access, uint8_t sharing, struct share_hold *h)
{
    int facts[SHARE_LOCKS], n = 0;
    if (access != PC_WRITE) facts[n++] = READING;
    if (access != PC_READ) facts[n++] = WRITING;
    if (sharing == PC_DENY_ALL || sharing == PC_DENY_READ) facts[n++] = DENY_READ;
    if (sharing == PC_DENY_ALL || sharing == PC_DENY_WRITE) facts[n++] = DENY_WRITE;
    facts[n++] = sharing ? NONCOMPAT : COMPAT;
    h->count = 0;
    for (int i = 0; i < n; i++)
        ofd_lock(lock_fd, facts[i], 1);
    facts[n++] = OPENED;
    if (!g->name[0])
        return;
    for (int i = 0; i < n; i++) {
        char name[SHARE_NAME_MAX + 16];
        snprintf(name, sizeof name, "%s%s", g->name, emu_suffix[facts[i]]);
        if ((h->emu[h->count] = emu_take("dosemu2_sh", name, 0)) >= 0)
            h->count++;
    }
}

int share_in_use(struct share_gate *g, int lock_fd)
{
    return ofd_lock(lock_fd, READING, 0) || ofd_lock(lock_fd, WRITING, 0) || emu_held(g, OPENED);
}

void share_drop(struct share_hold *h)
{
    for (int i = 0; i < h->count; i++)
        emu_drop(h->emu[i]);
    h->count = 0;
}

void share_ready(void)
{
    const char *base = emu_base();
    char top[SHARE_PATH_MAX];
    end_at_exit();
    for (int i = 0; base[0] && i < READY; i++) {
        struct ready_dir *r = &ready[i];
        r->ex = i < 2;          /* an open takes one gate and up to six facts */
        snprintf(top, sizeof top, "%s/%s", base, r->ex ? "dosemu2_ex" : "dosemu2_sh");
        if ((r->fd = make_tmp(top, "ready", r->tmp, r->own_tmp)) >= 0)
            r->owner = getpid();
    }
}
