/* timer.cc -- hooks int 08h, counts ticks for 182 BIOS ticks, unhooks, and checks the count
 * stops; then times a one-second delay in ticks. */
#include <stdio.h>
#include "pc/pc.h"

static pc_vector old08;
static volatile uint16_t count;

static void on_timer(struct regs *r)
{
    count++;
    pc_chain(old08, r);
}

static uint16_t bios_ticks(void)
{
    return pc_peekb(0x40, 0x6c) | pc_peekb(0x40, 0x6d) << 8;
}

static void wait_ticks(uint16_t n)
{
    uint16_t start = bios_ticks();
    while ((uint16_t)(bios_ticks() - start) < n)
        pc_idle();
}

int pc_main(int argc, char **argv)
{
    old08 = pc_get_vector(0x08);
    wait_ticks(1);                      /* start on a tick edge */
    pc_set_vector(0x08, pc_make_vector(on_timer));
    wait_ticks(182);
    pc_set_vector(0x08, old08);
    uint16_t hooked = count;
    wait_ticks(36);
    wait_ticks(1);
    uint16_t t = bios_ticks();
    pc_delay_ms(1000);
    uint16_t delay = bios_ticks() - t;
    char line[64];
    int n = snprintf(line, sizeof line, "hooked %u after %u restored %d delay %u\r\n", hooked,
                     count, pc_get_vector(0x08) == old08, delay);
    pc_dos_write(1, line, (uint16_t)n);
    return 0;
}
