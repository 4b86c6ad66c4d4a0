/* dos_files.cc -- DOS file handles: open with sharing, create, read, write, seek, rename, find; on host folders or shares. */
#define _GNU_SOURCE 1
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include "pc/sim/machine.h"
#include "pc/sim/share.h"
#include "pc/sim/smb.h"

#define HANDLES 20              /* FILES=20; 0-4 are the devices */
#define FIRST_FILE 5
#define ACCESS(al) ((al) & 0x07)
#define SHARING(al) ((al) & 0x70)     /* 0: compatibility mode */
#define DTA_ADDR 0x8080         /* the program's PSP at 0800h, DTA at PSP:80h */

/* The hidden and system bits live in an extended attribute of the host
 * file; where the host cannot keep one, files are simply not hidden. */
#define ATTR_XATTR "user.dos.attrib"
#define ATTR_KEPT (PC_ATTR_HIDDEN | PC_ATTR_SYSTEM)
#define ATTR_DIR 0x10
#define ATTR_ARCHIVE 0x20

enum { OPEN_ONLY, CREATE, CREATE_NEW };

static struct {
    int used;
    int fd;
    int lock_fd;                /* an open of the file that holds its sharing */
    uint8_t access;
    uint8_t on_share;           /* fd is libsmbclient's */
    struct share_hold hold;
} handles[HANDLES];

/* 4Eh/4Fh: the first call lists the folder once and keeps what matches,
 * so that files other nodes make or delete meanwhile shift nothing the
 * next calls find. */
static struct {
    char pattern[256];
    uint16_t attr;
    struct dir_entry *found;
    int count, cap, next;
} search;

void files_reset(void)
{
    if (!machine_fresh())
        files_close_all();
    free(search.found);
    memset(&search, 0, sizeof search);
}

void files_close_all(void)
{
    for (int h = FIRST_FILE; h < HANDLES; h++)
        if (handles[h].used && handles[h].on_share) {
            smb_close(handles[h].fd);
        } else if (handles[h].used) {
            close(handles[h].fd);
            if (handles[h].lock_fd >= 0)
                close(handles[h].lock_fd);
            share_drop(&handles[h].hold);
        }
    memset(handles, 0, sizeof handles);
}

static uint8_t kept_attr(const char *path)
{
    uint8_t a = 0;
    if (getxattr(path, ATTR_XATTR, &a, 1) != 1)
        return 0;
    return a & ATTR_KEPT;
}

static void keep_attr(int fd, uint16_t attr)
{
    uint8_t a = (uint8_t)(attr & ATTR_KEPT);
    if (a)
        fsetxattr(fd, ATTR_XATTR, &a, 1, 0);
    else
        fremovexattr(fd, ATTR_XATTR);
}

static int errno_code(void)
{
    switch (errno) {
    case ENOENT: return PC_ENOENT;
    case ENOTDIR: return PC_ENOPATH;
    case EMFILE: case ENFILE: return PC_EMFILE;
    default: return PC_EACCES;
    }
}

static int read_only(const struct stat *st)
{
    return (st->st_mode & 0222) == 0;   /* the bits, not access(): root too */
}

static void keep_created_attr(int fd, uint16_t attr)
{
    keep_attr(fd, attr);
    struct stat st;
    if ((attr & PC_ATTR_READONLY) && fstat(fd, &st) == 0)
        fchmod(fd, st.st_mode & ~0222);
}

static int take_handle(int h, int fd, int lock_fd, uint8_t access, struct share_hold *hold)
{
    static int let_go_at_exit;
    if (!let_go_at_exit++)
        atexit(files_close_all);    /* the sharing it holds goes with it */
    handles[h].used = 1;
    handles[h].fd = fd;
    handles[h].lock_fd = lock_fd;
    handles[h].access = access;
    handles[h].hold = *hold;
    return h;
}

/* DOS makes a new file and opens it in one step, so no other program can
 * open it between the two: here it is made under a name of this process
 * alone, its sharing taken, and only then linked in under its own name
 * (which fails when that name is there, whoever made it an instant ago). */
static int create_new_handle(int h, const char *path, uint8_t access, uint8_t sharing, uint16_t attr)
{
    char tmp[PATH_MAX];
    if (snprintf(tmp, sizeof tmp, "%s.%d~", path, (int)getpid()) >= (int)sizeof tmp)
        return -PC_ENOPATH;
    int fd = open(tmp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return -errno_code();
    int lock_fd = open(tmp, O_RDONLY | O_CLOEXEC);
    int made = -1, err = errno;
    struct share_gate gate;
    struct share_hold hold;
    if (lock_fd >= 0) {
        share_enter(&gate, path);
        share_take(&gate, lock_fd, access, sharing, &hold);
        keep_created_attr(fd, attr);
        made = link(tmp, path);
        err = errno;
        if (made < 0)
            share_drop(&hold);
        share_leave(&gate);
    }
    unlink(tmp);
    if (made < 0) {
        if (lock_fd >= 0)
            close(lock_fd);
        close(fd);
        errno = err;
        return err == EEXIST ? -PC_EEXIST : -errno_code();
    }
    return take_handle(h, fd, lock_fd, access, &hold);
}

/* Opens the host file as a DOS handle: the handle, or minus the error.
 * A create makes the file, empty, only once no other open forbids it; a
 * create-new fails on a file that is there, whoever made it an instant ago.
 * The look at other opens and the taking are one step: both happen inside
 * the gate and under an exclusive flock of the file, so two opens at the
 * same instant cannot both pass. */
static int open_handle(const char *path, uint8_t access, uint8_t sharing, int create, uint16_t attr)
{
    int h = FIRST_FILE;
    while (h < HANDLES && handles[h].used)
        h++;
    if (h == HANDLES)
        return -PC_EMFILE;
    if (create == CREATE_NEW)
        return create_new_handle(h, path, access, sharing, attr);
    int lock_fd = open(path, O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (lock_fd < 0)
        return -errno_code();
    if (share_refused(0, lock_fd, access, sharing)) {
        close(lock_fd);         /* a sim open says no at once: the rest need not be asked */
        return -PC_ESHARE;
    }
    struct share_gate gate;
    share_enter(&gate, path);
    flock(lock_fd, LOCK_EX);
    int fd = -1, code = PC_ESHARE;
    if (!share_refused(&gate, lock_fd, access, sharing)) {
        int flags = access == PC_READ ? O_RDONLY : access == PC_WRITE ? O_WRONLY : O_RDWR;
        fd = open(path, (create ? O_RDWR | O_TRUNC : flags) | O_CLOEXEC, 0666);
        code = fd < 0 ? errno_code() : 0;
    }
    struct share_hold hold;
    if (fd >= 0)
        share_take(&gate, lock_fd, access, sharing, &hold);
    share_leave(&gate);
    flock(lock_fd, LOCK_UN);
    if (fd < 0) {
        close(lock_fd);
        return -code;
    }
    if (create)
        keep_created_attr(fd, attr);
    return take_handle(h, fd, lock_fd, access, &hold);
}

static int dos_name(struct regs *r, char *host, int cap)
{
    char name[256];
    if (far_string(r->ds, r->dx, name, (int)sizeof name) < 0)
        return -PC_ENOPATH;
    int rc = path_resolve(name, host, cap);
    return rc ? -rc : 0;
}

static int free_handle(void)
{
    int h = FIRST_FILE;
    while (h < HANDLES && handles[h].used)
        h++;
    return h;
}

static void share_open(struct regs *r, const char *url, uint8_t access, int create)
{
    int h = free_handle();
    if (h == HANDLES)
        return dos_fail(r, PC_EMFILE);
    int fd = smb_open(url, access, create ? 0 : SHARING(r->al), create, r->cx);
    if (fd < 0)
        return dos_fail(r, (uint16_t)-fd);
    memset(&handles[h], 0, sizeof handles[h]);
    handles[h].used = handles[h].on_share = 1;
    handles[h].fd = fd;
    handles[h].lock_fd = -1;
    handles[h].access = access;
    r->ax = (uint16_t)h;
}

/* 3Dh open, 3Ch create, 5Bh create new: create is OPEN_ONLY, CREATE or CREATE_NEW. */
static void file_open(struct regs *r, int create)
{
    char host[1024];
    struct stat st;
    uint8_t access = create ? PC_RDWR : ACCESS(r->al);
    int rc = dos_name(r, host, (int)sizeof host);
    if (rc == -PC_ENOENT && create)
        rc = 0;
    if (rc < 0)
        return dos_fail(r, (uint16_t)-rc);
    if (access > PC_RDWR)
        return dos_fail(r, 12);         /* invalid access code */
    if (smb_url(host))
        return share_open(r, host, access, create);
    if (create == CREATE_NEW && lstat(host, &st) == 0)
        return dos_fail(r, PC_EEXIST);
    if (stat(host, &st) == 0) {
        if (S_ISDIR(st.st_mode) || (access != PC_READ && read_only(&st)))
            return dos_fail(r, PC_EACCES);
    }
    rc = open_handle(host, access, create ? 0 : SHARING(r->al), create, r->cx);
    if (rc < 0)
        return dos_fail(r, (uint16_t)-rc);
    r->ax = (uint16_t)rc;
}

static int handle_ok(uint16_t h)
{
    return h < HANDLES && (h < FIRST_FILE || handles[h].used);
}

static void file_read(struct regs *r)
{
    if (!handle_ok(r->bx))
        return dos_fail(r, PC_EBADF);
    if (r->bx < FIRST_FILE) {
        r->ax = 0;              /* the console gives no line here */
        return;
    }
    if (handles[r->bx].access == PC_WRITE)
        return dos_fail(r, PC_EACCES);
    void *buf = sim_far_ptr(r->ds, r->dx, r->cx);
    if (!buf)
        return dos_fail(r, PC_EACCES);
    ssize_t n = handles[r->bx].on_share ? smb_read(handles[r->bx].fd, buf, r->cx)
                                        : read(handles[r->bx].fd, buf, r->cx);
    if (n < 0 && handles[r->bx].on_share)
        return dos_fail(r, (uint16_t)-n);
    if (n < 0)
        return dos_fail(r, PC_EACCES);
    r->ax = (uint16_t)n;
}

static void file_write(struct regs *r)
{
    if (!handle_ok(r->bx))
        return dos_fail(r, PC_EBADF);
    uint8_t *buf = (uint8_t *)sim_far_ptr(r->ds, r->dx, r->cx);
    if (!buf && r->cx)
        return dos_fail(r, PC_EACCES);
    if (r->bx < FIRST_FILE) {
        r->ax = r->cx;
        if (r->bx == 1)
            r->ax = dos_stdout_out(buf, r->cx);
        else if (r->bx == 2)    /* standard error stays on the console */
            for (uint16_t i = 0; i < r->cx; i++)
                dos_console_out(buf[i]);
        return;
    }
    if (handles[r->bx].access == PC_READ)
        return dos_fail(r, PC_EACCES);
    int fd = handles[r->bx].fd;
    if (handles[r->bx].on_share) {
        int n = smb_write(fd, buf, r->cx);
        if (n < 0)
            return dos_fail(r, (uint16_t)-n);
        r->ax = (uint16_t)n;
        return;
    }
    if (r->cx == 0) {           /* DOS: a write of nothing cuts the file here */
        off_t at = lseek(fd, 0, SEEK_CUR);
        if (at < 0 || ftruncate(fd, at) < 0)
            return dos_fail(r, PC_EACCES);
        r->ax = 0;
        return;
    }
    uint16_t done = 0;
    while (done < r->cx) {
        ssize_t n = write(fd, buf + done, r->cx - done);
        if (n <= 0)
            break;
        done = (uint16_t)(done + n);
    }
    r->ax = done;
}

static void file_seek(struct regs *r)
{
    if (!handle_ok(r->bx) || r->bx < FIRST_FILE)
        return r->bx < FIRST_FILE ? (void)(r->ax = r->dx = 0) : dos_fail(r, PC_EBADF);
    if (r->al > 2)
        return dos_fail(r, 1);
    int32_t off = (int32_t)((uint32_t)r->cx << 16 | r->dx);
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t at = handles[r->bx].on_share ? smb_seek(handles[r->bx].fd, off, whence[r->al])
                                       : lseek(handles[r->bx].fd, off, whence[r->al]);
    if (at < 0 || at > 0x7FFFFFFF)
        return dos_fail(r, 1);
    r->ax = (uint16_t)(at & 0xFFFF);
    r->dx = (uint16_t)(at >> 16);
}

static void file_close(struct regs *r)
{
    if (!handle_ok(r->bx))
        return dos_fail(r, PC_EBADF);
    if (r->bx < FIRST_FILE)
        return;
    if (handles[r->bx].on_share) {
        int rc = smb_close(handles[r->bx].fd);
        memset(&handles[r->bx], 0, sizeof handles[r->bx]);
        if (rc < 0)
            dos_fail(r, (uint16_t)-rc);
        return;
    }
    close(handles[r->bx].fd);
    if (handles[r->bx].lock_fd >= 0)
        close(handles[r->bx].lock_fd);
    share_drop(&handles[r->bx].hold);
    memset(&handles[r->bx], 0, sizeof handles[r->bx]);
}

static int held_open(const char *host, int unlink_it);

static void file_delete(struct regs *r)
{
    char host[1024];
    struct stat st;
    int rc = dos_name(r, host, (int)sizeof host);
    if (rc < 0)
        return dos_fail(r, (uint16_t)-rc);
    if (smb_url(host)) {
        if ((rc = smb_delete(host)) < 0)
            dos_fail(r, (uint16_t)-rc);
        return;
    }
    if (lstat(host, &st) != 0)
        return dos_fail(r, PC_ENOENT);
    if (S_ISDIR(st.st_mode) || read_only(&st))
        return dos_fail(r, PC_EACCES);
    rc = held_open(host, 1);
    if (rc > 0)
        return dos_fail(r, PC_ESHARE);
    if (rc < 0)
        return dos_fail(r, (uint16_t)errno_code());
}

/* A file that any program has open, this one included, is neither renamed
 * nor deleted, as under SHARE: the name another node opened it by stays
 * the name its writes go to.  1 when held; with unlink_it a file not held
 * goes in the same step as the look, so no open comes between the two
 * (-1 with errno when it cannot). */
static int held_open(const char *host, int unlink_it)
{
    struct share_gate gate;
    share_enter(&gate, host);
    int fd = open(host, O_RDONLY | O_CLOEXEC), held = 0, err = 0;
    if (fd >= 0)
        flock(fd, LOCK_EX);
    if (fd >= 0 && share_in_use(&gate, fd))
        held = 1;
    else if (unlink_it && unlink(host) != 0)
        held = -1;
    err = errno;
    if (fd >= 0)
        close(fd);
    share_leave(&gate);
    errno = err;
    return held;
}

static void file_rename(struct regs *r)
{
    char from[1024], to[1024], name[256];
    struct stat st;
    int rc = dos_name(r, from, (int)sizeof from);
    if (rc < 0)
        return dos_fail(r, (uint16_t)-rc);
    if (far_string(r->es, r->di, name, (int)sizeof name) < 0)
        return dos_fail(r, PC_ENOPATH);
    if (smb_url(from)) {
        if (path_resolve(name, to, (int)sizeof to) != 0 || !smb_url(to))
            return dos_fail(r, 17);     /* not the same device */
        if ((rc = smb_rename(from, to)) < 0)
            dos_fail(r, (uint16_t)-rc);
        return;
    }
    if (lstat(from, &st) != 0)
        return dos_fail(r, PC_ENOENT);
    if (S_ISDIR(st.st_mode))
        return dos_fail(r, PC_EACCES);
    rc = path_resolve(name, to, (int)sizeof to);
    if (smb_url(to))
        return dos_fail(r, 17);
    if (rc == 0)
        return dos_fail(r, PC_EACCES);  /* the new name is taken */
    if (rc != 2)
        return dos_fail(r, (uint16_t)rc);
    if (held_open(from, 0))
        return dos_fail(r, PC_ESHARE);
    if (rename(from, to) != 0)
        return dos_fail(r, errno == EXDEV ? 17 : (uint16_t)errno_code());
}

/* DOS wildcards: ? one character, * the rest of the name or extension. */
static int wild_match(const char *pat, const char *name)
{
    for (; *pat; pat++, name++) {
        if (*pat == '*') {
            const char *dot = strchr(pat, '.');
            const char *ndot = strrchr(name, '.');
            if (!dot)
                return 1;
            if (!ndot)
                return wild_match(dot + 1, "") && !strchr(name, '.');
            return wild_match(dot + 1, ndot + 1);
        }
        if (!*name)
            return *pat == '.' && wild_match(pat + 1, "");
        if (*pat != '?' && toupper((unsigned char)*pat) != toupper((unsigned char)*name))
            return 0;
    }
    return !*name;
}

static void fill_dta(const char *name, uint8_t attr, uint32_t size, time_t mtime)
{
    uint8_t *dta = sim_mem + DTA_ADDR;
    struct tm tm;
    localtime_r(&mtime, &tm);
    memset(dta, 0, 43);
    dta[21] = attr;
    mem_set16(DTA_ADDR + 22, (uint16_t)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2));
    mem_set16(DTA_ADDR + 24, (uint16_t)((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday));
    mem_set16(DTA_ADDR + 26, size & 0xFFFF);
    mem_set16(DTA_ADDR + 28, size >> 16);
    strncpy((char *)dta + 30, name, 12);
}

static void keep_found(const struct dir_entry *e, void *)
{
    if (!wild_match(search.pattern, e->name) || (e->attr & (ATTR_DIR | ATTR_KEPT) & ~search.attr))
        return;                 /* directories, hidden and system files only when asked for */
    if (search.count == search.cap) {
        int cap = search.cap ? search.cap * 2 : 16;
        struct dir_entry *more = (struct dir_entry *)realloc(search.found, (size_t)cap * sizeof *more);
        if (!more)
            return;
        search.found = more;
        search.cap = cap;
    }
    search.found[search.count++] = *e;
}

static int list_folder(const char *dir)
{
    DIR *d = opendir(dir);
    struct dirent *de;
    if (!d)
        return -PC_ENOPATH;
    while ((de = readdir(d)) != 0) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        char path[1300];
        struct stat st;
        struct dir_entry e;
        snprintf(path, sizeof path, "%s/%s", dir, de->d_name);
        if (stat(path, &st) != 0)
            continue;
        snprintf(e.name, sizeof e.name, "%s", de->d_name);
        e.attr = kept_attr(path);
        if (S_ISDIR(st.st_mode)) e.attr |= ATTR_DIR;
        if (read_only(&st)) e.attr |= PC_ATTR_READONLY;
        if (de->d_name[0] == '.') e.attr |= PC_ATTR_HIDDEN;
        e.size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : (uint32_t)st.st_size;
        e.mtime = st.st_mtime;
        keep_found(&e, 0);
    }
    closedir(d);
    return 0;
}

static int find_next(void)
{
    if (search.next >= search.count)
        return PC_ENOMORE;
    const struct dir_entry *e = &search.found[search.next++];
    fill_dta(e->name, e->attr, e->size, e->mtime);
    return 0;
}

static void find_first(struct regs *r)
{
    char name[256], host[1024];
    if (far_string(r->ds, r->dx, name, (int)sizeof name) < 0)
        return dos_fail(r, PC_ENOPATH);
    char *cut = 0;
    for (char *p = name; *p; p++)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == name + 1))
            cut = p;
    const char *pat = cut ? cut + 1 : name;
    if (!*pat)
        return dos_fail(r, PC_ENOMORE);
    if (cut) {
        char dir[256];
        int len = (int)(cut - name) + (*cut == ':' || cut == name ? 1 : 0);
        memcpy(dir, name, (size_t)len);
        dir[len] = 0;
        if (path_resolve(dir, host, (int)sizeof host) != 0)
            return dos_fail(r, PC_ENOPATH);
    } else {
        path_resolve("", host, (int)sizeof host);     /* the current folder */
    }
    snprintf(search.pattern, sizeof search.pattern, "%s", pat);
    search.attr = r->cx;
    search.count = search.next = 0;
    int rc = smb_url(host) ? smb_list(host, keep_found, 0) : list_folder(host);
    if (rc < 0)
        return dos_fail(r, (uint16_t)-rc);
    rc = find_next();
    if (rc)
        dos_fail(r, (uint16_t)rc);
}

/* 43h: AL=0 gives the attributes in CX, AL=1 sets them.  Read-only is the
 * host file's write bits, hidden and system its extended attribute; the
 * archive bit is not kept. */
static void file_attr(struct regs *r)
{
    char host[1024];
    struct stat st;
    int rc = dos_name(r, host, (int)sizeof host);
    if (rc < 0)
        return dos_fail(r, (uint16_t)-rc);
    if (r->al > 1)
        return dos_fail(r, 1);
    if (r->al == 1 && (r->cx & ~(ATTR_KEPT | PC_ATTR_READONLY | ATTR_ARCHIVE)))
        return dos_fail(r, PC_EACCES);  /* a folder or a volume label is not made so */
    if (smb_url(host)) {
        rc = r->al ? smb_set_attr(host, r->cx) : smb_attr(host);
        if (rc < 0)
            return dos_fail(r, (uint16_t)-rc);
        if (!r->al)
            r->cx = (uint16_t)rc;
        return;
    }
    if (stat(host, &st) != 0)
        return dos_fail(r, (uint16_t)errno_code());
    if (!r->al) {
        r->cx = (uint16_t)(kept_attr(host) | (S_ISDIR(st.st_mode) ? ATTR_DIR : 0) |
                           (read_only(&st) ? PC_ATTR_READONLY : 0));
        return;
    }
    mode_t mode = (r->cx & PC_ATTR_READONLY) ? st.st_mode & ~0222 : st.st_mode | 0200;
    if ((mode != st.st_mode && chmod(host, mode & 07777) != 0))
        return dos_fail(r, PC_EACCES);
    uint8_t a = (uint8_t)(r->cx & ATTR_KEPT);
    if (a)
        setxattr(host, ATTR_XATTR, &a, 1, 0);     /* not kept where the host cannot */
    else
        removexattr(host, ATTR_XATTR);
}

static void ioctl_info(struct regs *r)
{
    if (!handle_ok(r->bx))
        return dos_fail(r, PC_EBADF);
    if (r->al != 0)
        return dos_fail(r, 1);
    int device = r->bx < FIRST_FILE && !(r->bx == 1 && stdout_fd >= 0);
    r->dx = device ? 0x80D3 : 0x0000;   /* the console, or a file */
}

void dos_files_call(struct regs *r)
{
    switch (r->ah) {
    case 0x2F: r->es = 0x0800; r->bx = 0x0080; break;
    case 0x3C: file_open(r, CREATE); break;
    case 0x3D: file_open(r, OPEN_ONLY); break;
    case 0x5B: file_open(r, CREATE_NEW); break;
    case 0x3E: file_close(r); break;
    case 0x3F: file_read(r); break;
    case 0x40: file_write(r); break;
    case 0x41: file_delete(r); break;
    case 0x56: file_rename(r); break;
    case 0x42: file_seek(r); break;
    case 0x43: file_attr(r); break;
    case 0x44: ioctl_info(r); break;
    case 0x4E: find_first(r); break;
    case 0x4F: {
        int rc = find_next();
        if (rc)
            dos_fail(r, (uint16_t)rc);
        break;
    }
    }
}
