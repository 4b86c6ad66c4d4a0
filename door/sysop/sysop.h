/* sysop.h -- the sysop's keys, the status line, chat and shell, inside the
 * door layer. */
#ifndef DOOR_SYSOP_SYSOP_H
#define DOOR_SYSOP_SYSOP_H

#include <stdint.h>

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

extern int16_t next_mark_request;
extern int16_t status_page;
extern volatile int16_t status_busy;

int16_t door_sysop_key(uint16_t key);           /* 1 when taken */
int16_t door_toggle_flag(int16_t value, uint16_t offset);
void door_next_mark(int16_t request);

void door_status_draw(void);
void door_status_refresh(void);
void door_status_watch(void);                   /* the port page follows FLOW */
void door_status_clear(void);
void door_status_page(void);                    /* Alt-H */

void door_chat(void);
void door_shell(void);

#endif
