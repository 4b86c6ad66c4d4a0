/* pit_regs.h -- the PC's 8253 timer and port 61h, which gates its channel 2 to the speaker. */
#ifndef PC_PIT_REGS_H
#define PC_PIT_REGS_H

#define PIT_HZ 1193182u         /* the input clock of every channel */

/* Ports */
#define PIT_CHANNEL0 0x40       /* the system tick, IRQ 0 */
#define PIT_CHANNEL2 0x42       /* the speaker's tone */
#define PIT_CONTROL  0x43       /* the control word */
#define PIT_PORTS    4

/* Control word */
#define PIT_CW_CHANNEL2 0x80    /* bits 7-6: the channel */
#define PIT_CW_LOW_HIGH 0x30    /* bits 5-4: the low byte, then the high byte */
#define PIT_CW_MODE3    0x06    /* bits 3-1: square wave */

/* Port 61h, the system board's control port */
#define PORT61         0x61
#define PORT61_GATE2   0x01     /* channel 2 gate */
#define PORT61_SPKR    0x02     /* speaker data: channel 2's output reaches it */
#define PORT61_REFRESH 0x10     /* toggles with memory refresh */
#define PORT61_OUT2    0x20     /* channel 2's output */

#endif
