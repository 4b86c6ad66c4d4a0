/* dos.h -- what the parts of the dos machine share among themselves. */
#ifndef PC_DOS_DOS_H
#define PC_DOS_DOS_H
#include <stdint.h>
#include "pc/pc.h"

extern "C" {
extern char dos_thunks[];               /* eight entries, 8 bytes apart */
extern pc_handler dos_handlers[8];
void dos_start(void) __attribute__((noreturn));
}

uint16_t dos_cs(void);
uint16_t dos_psp(void);                 /* kept by crt0 in the code segment */
uint16_t dos_ds(void);
uint16_t dos_peekw(uint16_t seg, uint16_t off);
/* A DOS call with r; returns AX, or minus AX when DOS set carry. */
int16_t dos_call(struct regs *r);
void dos_exit(int code) __attribute__((noreturn));

#endif
