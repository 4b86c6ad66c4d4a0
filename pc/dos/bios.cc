/* bios.cc -- delays and idling on the real machine, and the BIOS calls that name a buffer. */
#include "pc/dos/dos.h"
#include "pc/bios_data.h"
#include "pc/pic_regs.h"

#define BIOS_STEP_MS 65         /* 65,000 us: the wait's count fits in DX alone */

static void tick_wait(uint16_t ms)
{
    uint16_t start = dos_peekw(BDA_SEG, BDA_TICKS);
    uint16_t ticks = (uint16_t)(((uint32_t)ms * 182 + 9999) / 10000);
    while ((uint16_t)(dos_peekw(BDA_SEG, BDA_TICKS) - start) < ticks)
        pc_idle();
}

/* The BIOS wait (int 15h AH=86h) where there is one, else the tick count.
 * The wait is asked for in steps with CX = 0: DOSBox 0.74's wait runs on
 * into the extended-memory copy of AH=87h, which moves CX x 2 bytes as the
 * table at ES:SI says and would write over memory that is not ours. */
void pc_delay_ms(uint16_t ms)
{
    while (ms) {
        uint16_t step = ms > BIOS_STEP_MS ? BIOS_STEP_MS : ms;
        struct regs r = {};
        r.ah = 0x86;
        r.dx = (uint16_t)(step * 1000u);
        pc_int(0x15, &r);
        if (r.flags & PC_CF) {
            tick_wait(ms);
            return;
        }
        ms = (uint16_t)(ms - step);
    }
}

/* The master 8259A's in-service register, read with interrupts held off
 * and the command port set back to the request register the BIOS expects. */
static uint8_t irq_in_service(void)
{
    uint32_t flags;
    uint8_t isr;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) :: "memory");
    pc_outb(PIC_MASTER_CMD, PIC_OCW3_SEL | PIC_OCW3_RR | PIC_OCW3_RIS);
    isr = pc_inb(PIC_MASTER_CMD);
    pc_outb(PIC_MASTER_CMD, PIC_OCW3_SEL | PIC_OCW3_RR);
    asm volatile("pushl %0\n\tpopfl" :: "r"(flags) : "memory", "cc");
    return isr;
}

/* Inside a hardware interrupt's handler nothing may halt or yield: the
 * line in service may be what would wake the halt. */
void pc_idle(void)
{
    struct regs r = {};
    if (irq_in_service())
        return;
    r.ax = 0x1680;
    pc_int(0x2f, &r);
    asm volatile("sti\n\thlt" ::: "memory");
}

void pc_int14_buf(struct regs *r, void *buf, uint16_t len)
{
    r->es = dos_ds();
    r->di = (uint16_t)(uintptr_t)buf;
    r->cx = len;
    pc_int(0x14, r);
}

void pc_video_write_text(uint8_t row, uint8_t col, const char *s, uint16_t n, uint8_t attr)
{
    struct regs r = {};
    r.ax = 0x1301;
    r.bl = attr;
    r.cx = n;
    r.dh = row;
    r.dl = col;
    r.es = dos_ds();
    r.bp = (uint16_t)(uintptr_t)s;
    pc_int(0x10, &r);
}
