/* far.cc -- segments, far memory, ports and the interrupt flag. */
#include "pc/dos/dos.h"

// Small assembly wrappers give the C++ code what it cannot express: segment registers, memory in
// other segments, ports and the interrupt flag. The far reads load FS and do not restore it, so no
// code may expect FS to survive them.
uint16_t dos_cs(void)
{
    uint16_t v;
    asm volatile("mov %%cs, %0" : "=r"(v));
    return v;
}

uint16_t dos_psp(void)
{
    uint16_t v;
    asm volatile("mov %%cs:dos_psp, %0" : "=r"(v));
    return v;
}

uint16_t dos_ds(void)
{
    uint16_t v;
    asm volatile("mov %%ds, %0" : "=r"(v));
    return v;
}

uint8_t pc_peekb(uint16_t seg, uint16_t off)
{
    uint8_t v;
    // The offset is widened to 32 bits because the address uses the full register; stray upper
    // bits would reach past the segment.
    asm volatile("mov %1, %%fs\n\tmovb %%fs:(%k2), %0"
                 : "=q"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
    return v;
}

uint16_t dos_peekw(uint16_t seg, uint16_t off)
{
    uint16_t v;
    asm volatile("mov %1, %%fs\n\tmovw %%fs:(%k2), %0"
                 : "=r"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
    return v;
}

// The memory clobber stops the compiler from moving memory accesses across the flag change.
void pc_cli(void) { asm volatile("cli" ::: "memory"); }
void pc_sti(void) { asm volatile("sti" ::: "memory"); }

uint8_t pc_inb(uint16_t port)
{
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void pc_outb(uint16_t port, uint8_t v)
{
    asm volatile("outb %0, %1" :: "a"(v), "Nd"(port));
}
