/* flags.cc -- a timer hook that passes each tick on must leave the flags of
 * the code it interrupted as they were: runs a loop that sets the flags and
 * reads them back a while later, with int 08h hooked, and counts the changes. */
#include <stdio.h>
#include "pc/pc.h"

#define ARITH 0x08D5            /* CF PF AF ZF SF OF */
#define IF 0x0200

static pc_vector old08;
static volatile uint16_t ticks;

static void on_timer(struct regs *r)
{
    ticks++;
    pc_chain(old08, r);
}

/* The flags set to pattern, then read back after a stretch of plain code in
 * which a tick can land. */
static uint16_t flags_after_a_while(uint16_t pattern)
{
    uint16_t out;
    asm volatile("pushw %1\n\tpopfw\n\t"
                 ".rept 400\n\tnop\n\t.endr\n\t"
                 "pushfw\n\tpopw %0"
                 : "=r"(out) : "r"(pattern) : "cc");
    return out;
}

int pc_main(int argc, char **argv)
{
    uint32_t rounds = 0, changed = 0;
    old08 = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(on_timer));
    while (ticks < 36) {
        uint16_t pattern = (rounds & 1) ? (IF | ARITH) : IF;
        if ((flags_after_a_while(pattern) & ARITH) != (pattern & ARITH))
            changed++;
        rounds++;
    }
    pc_set_vector(0x08, old08);
    char line[64];
    int n = snprintf(line, sizeof line, "ticks %u rounds %lu changed %lu\r\n", ticks,
                     (unsigned long)rounds, (unsigned long)changed);
    pc_dos_write(1, line, (uint16_t)n);
    return changed ? 1 : 0;
}
