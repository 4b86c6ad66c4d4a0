/* share.h -- DOS sharing modes on host folders, kept between processes and with dosemu2. */
#ifndef PC_SIM_SHARE_H
#define PC_SIM_SHARE_H

#include <stdint.h>
#include <sys/types.h>

#define SHARE_NAME_MAX 236      /* dosemu2 names a lock folder by the whole path, plus a suffix */
#define SHARE_PATH_MAX 320

#define SHARE_LOCKS 7           /* the open itself, its mode, reading, writing, two denials */

struct share_hold {             /* what one open handle holds */
    int count;
    int emu[SHARE_LOCKS];       /* dosemu2's lock folders held; a forked copy lets go of none */
};

struct share_gate {             /* one open's look and take, kept whole against others */
    char name[SHARE_NAME_MAX + 1];  /* dosemu2's name for the file; empty: none */
    int ex;                     /* its lock folder held; -1: none */
};

/* Enter before looking at a host file's holders, leave after taking. */
void share_enter(struct share_gate *g, const char *host);
void share_leave(struct share_gate *g);
/* 1 when holders of the file (lock_fd: an open of it) forbid this open;
 * with no gate, only the holders in sim processes are asked. */
int share_refused(struct share_gate *g, int lock_fd, uint8_t access, uint8_t sharing);
void share_take(struct share_gate *g, int lock_fd, uint8_t access, uint8_t sharing,
                struct share_hold *h);
/* 1 when any open holds the file: it is then neither deleted nor renamed. */
int share_in_use(struct share_gate *g, int lock_fd);
void share_drop(struct share_hold *h);
/* Makes ahead of need what the first opens' lock folders are made of. */
void share_ready(void);
/* Every lock folder this process keeps goes, held or not: it ends. */
void share_end(void);

#endif
