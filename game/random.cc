/* random.cc -- the module's random numbers: a 32-bit LCG seeded from the time of day. */
#include "game/game.h"

#include "pc/pc.h"

static uint32_t rand_state;

void rand_seed(void)
{
    uint8_t h, m, s, hund;
    pc_dos_time(&h, &m, &s, &hund);
    uint32_t secs = (uint32_t)h * 3600u + (uint32_t)m * 60u + s;
    rand_state = secs & 0xFFFFu;
}

uint16_t rand_draw(void)
{
    rand_state = rand_state * 22695477u + 1u;
    return (uint16_t)((rand_state >> 16) & 0x7FFFu);
}
