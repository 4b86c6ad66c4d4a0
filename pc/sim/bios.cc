/* bios.cc -- the BIOS's own interrupt handlers and the power-on vector table. */
#include <stdlib.h>
#include "pc/sim/machine.h"
#include "pc/bios_data.h"
#include "pc/pic_regs.h"

#define TICKS_PER_DAY 0x1800B0u

static void irq_eoi(int slave)
{
    if (slave)
        pc_outb(PIC_SLAVE_CMD, PIC_OCW2_EOI);
    pc_outb(PIC_MASTER_CMD, PIC_OCW2_EOI);
}

/* int 08h: count the tick, run the user tick hook 1Ch, end the interrupt. */
static void bios_timer(struct regs *r)
{
    uint32_t t = (uint32_t)mem_get16(0x400 + BDA_TICKS) | (uint32_t)mem_get16(0x400 + BDA_TICKS + 2) << 16;
    if (++t >= TICKS_PER_DAY) {
        t = 0;
        *BDA(BDA_MIDNIGHT) = 1;
    }
    mem_set16(0x400 + BDA_TICKS, t & 0xFFFF);
    mem_set16(0x400 + BDA_TICKS + 2, t >> 16);
    struct regs u = *r;
    pc_int(0x1C, &u);
    irq_eoi(0);
}

static void bios_irq_master(struct regs *r)
{
    irq_eoi(0);
}

static void bios_irq_slave(struct regs *r)
{
    irq_eoi(1);
}

/* int 14h with no driver installed: the registers come back unchanged. */
static void bios_serial(struct regs *r)
{
}

/* DOS's own Ctrl-Break handler ends the program. */
static void dos_break(struct regs *r)
{
    exit(0);
}

uint32_t sim_bios_ticks(void)
{
    return (uint32_t)mem_get16(0x400 + BDA_TICKS) | (uint32_t)mem_get16(0x400 + BDA_TICKS + 2) << 16;
}

void bios_reset(void)
{
    pc_vector iret = 0xF000FF53;        /* nothing behind it: a bare IRET */
    for (int n = 0; n < 256; n++)
        cpu_set_vector((uint8_t)n, iret);
    cpu_set_vector(0x08, sim_machine_vector(bios_timer));
    for (int n = 0x09; n <= 0x0F; n++)
        cpu_set_vector((uint8_t)n, sim_machine_vector(bios_irq_master));
    for (int n = 0x70; n <= 0x77; n++)
        cpu_set_vector((uint8_t)n, sim_machine_vector(bios_irq_slave));
    cpu_set_vector(0x09, sim_machine_vector(kbd_int09));
    cpu_set_vector(0x10, sim_machine_vector(video_int10));
    cpu_set_vector(0x14, sim_machine_vector(bios_serial));
    cpu_set_vector(0x16, sim_machine_vector(kbd_int16));
    cpu_set_vector(0x1B, sim_machine_vector(dos_int1b));
    cpu_set_vector(0x21, sim_machine_vector(dos_int21));
    cpu_set_vector(0x23, sim_machine_vector(dos_break));
    cpu_set_vector(0x2F, sim_machine_vector(ansi_int2f));
}
