/* bios_data.h -- the BIOS data area at segment 40h, as the programs and the sim's BIOS use it. */
#ifndef PC_BIOS_DATA_H
#define PC_BIOS_DATA_H

#define BDA_SEG         0x40
#define BDA_KBD_HEAD    0x1A    /* keyboard buffer: offset of the next key in segment 40h */
#define BDA_KBD_TAIL    0x1C    /* offset of the next free slot */
#define BDA_KBD_BUF     0x1E    /* 16 slots of character and scan code */
#define BDA_KBD_BUF_END 0x3E
#define BDA_VIDEO_MODE  0x49
#define BDA_VIDEO_COLS  0x4A
#define BDA_CURSOR      0x50    /* column, then row, of page 0 */
#define BDA_TICKS       0x6C    /* timer ticks since midnight, a dword */
#define BDA_MIDNIGHT    0x70    /* set when the count passed midnight */
#define BDA_BREAK       0x71    /* bit 7: Ctrl-Break was pressed */

#endif
