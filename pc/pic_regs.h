/* pic_regs.h -- the PC's two 8259A interrupt controllers: ports, commands and vectors. */
#ifndef PC_PIC_REGS_H
#define PC_PIC_REGS_H

/* Ports: the command port takes ICW1, OCW2 and OCW3 and reads IRR or ISR;
 * the data port holds the mask (OCW1), and ICW2-4 while initialising. */
#define PIC_MASTER_CMD  0x20
#define PIC_MASTER_DATA 0x21
#define PIC_SLAVE_CMD   0xA0
#define PIC_SLAVE_DATA  0xA1

#define PIC_CASCADE_LINE  2     /* the slave's output on the master */
#define PIC_MASTER_VECTOR 0x08  /* IRQ 0-7, as the BIOS programs them */
#define PIC_MASTER_VECTOR_END (PIC_MASTER_VECTOR + 8)   /* this and above: the slave's */
#define PIC_SLAVE_VECTOR  0x70  /* IRQ 8-15 */

/* Command port writes */
#define PIC_ICW1_INIT 0x10      /* bit 4: ICW1, start of initialisation */
#define PIC_ICW1_IC4  0x01      /* an ICW4 follows */
#define PIC_ICW1_SNGL 0x02      /* single chip: no ICW3 */
#define PIC_OCW2_EOI  0x20      /* end of interrupt: the highest level in service */
#define PIC_OCW2_SL   0x40      /* specific: the level in bits 2-0 */
#define PIC_OCW2_SPECIFIC_EOI (PIC_OCW2_SL | PIC_OCW2_EOI)      /* plus the level */
#define PIC_OCW3_SEL  0x08      /* bit 3 with bit 4 clear: OCW3 */
#define PIC_OCW3_RR   0x02      /* read register command */
#define PIC_OCW3_RIS  0x01      /* 1 read ISR, 0 read IRR */

#endif
