/* resident.h -- ends a helper program and keeps it in memory, code and data (int 21h 31h). */
#ifndef TOOLS_HELPERS_RESIDENT_H
#define TOOLS_HELPERS_RESIDENT_H

#include <stdint.h>

static inline void stay_resident(void)
{
    uint16_t cs, ds;
    asm volatile("mov %%cs, %0\n\tmov %%ds, %1" : "=r"(cs), "=r"(ds));
    extern char __data_paras[];
    uint16_t keep = ds - cs + (uint16_t)(uintptr_t)__data_paras;  /* a COM image: CS is the PSP */
    asm volatile("int $0x21" :: "a"(0x3100), "d"(keep));
}

#endif
