/* sysop.h -- the sysop's keys, the status line, chat and shell, inside the
 * door layer. */
#ifndef DOOR_SYSOP_SYSOP_H
#define DOOR_SYSOP_SYSOP_H

#include <stdint.h>
#include "door/priv.h"

#define SCAN_ALT_H 0x23
#define SCAN_ALT_X 0x2D
#define SCAN_ALT_N 0x31
#define SCAN_F3 0x3D
#define SCAN_F4 0x3E
#define SCAN_F5 0x3F
#define SCAN_F7 0x41
#define SCAN_F8 0x42
#define SCAN_F9 0x43
#define SCAN_F10 0x44

#define MARK_SHOW 1234      /* door_next_mark: only show the stored mark */

DOOR_PRIV extern int16_t next_mark_request;
DOOR_PRIV extern int16_t status_page;
DOOR_PRIV extern volatile int16_t status_busy;

DOOR_PRIV int16_t door_sysop_key(uint16_t key);           /* 1 when taken */
DOOR_PRIV int16_t door_toggle_flag(int16_t value, uint16_t offset);
DOOR_PRIV void door_next_mark(int16_t request);

DOOR_PRIV void door_status_draw(void);
DOOR_PRIV void door_status_refresh(void);
DOOR_PRIV void door_status_watch(void);                   /* the port page follows FLOW */
DOOR_PRIV void door_status_clear(void);
DOOR_PRIV void door_status_page(void);                    /* Alt-H */

DOOR_PRIV void door_chat(void);
DOOR_PRIV void door_shell(void);

#endif
