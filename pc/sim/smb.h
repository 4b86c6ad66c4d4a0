/* smb.h -- drives on a share of an SMB2/3 file server: the DOS file calls answered there. */
#ifndef PC_SIM_SMB_H
#define PC_SIM_SMB_H

#include <stdint.h>
#include <sys/types.h>

#define SMB_PREFIX "smb://"

int smb_url(const char *path);  /* 1: a drive's root, or a path on it, is on a share */
/* Connects to every share a drive is on; a share that cannot be reached
 * ends the machine's start-up (exit code 3, the reason on standard error). */
void smb_attach(void);

/* Each returns what the DOS call returns, or minus its DOS error code. */
int smb_open(const char *url, uint8_t access, uint8_t sharing, int create, uint16_t attr);
int smb_read(int fd, void *buf, uint16_t n);
int smb_write(int fd, const void *buf, uint16_t n);     /* 0 bytes: the file ends here */
int32_t smb_seek(int fd, int32_t off, int whence);
int smb_close(int fd);
int smb_delete(const char *url);
int smb_rename(const char *from, const char *to);
int smb_attr(const char *url);                          /* 4300h */
int smb_set_attr(const char *url, uint16_t attr);       /* 4301h */

struct dir_entry {             /* what a directory search finds */
    char name[256];
    uint8_t attr;
    uint32_t size;
    time_t mtime;
};
/* Every entry of the folder at url, read in one listing, to take(e, arg);
 * 0, or minus the error. */
int smb_list(const char *url, void (*take)(const struct dir_entry *e, void *arg), void *arg);

#endif
