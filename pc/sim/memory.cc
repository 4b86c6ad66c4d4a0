/* memory.cc -- the first megabyte of the machine, and far tokens for host buffers. */
#include <string.h>
#include "pc/sim/machine.h"

uint8_t sim_mem[0x100000];

/* Host buffers handed to a service through DS:DX or ES:BX get a segment of
 * their own here, so pc_peekb reads the very bytes; offsets start at 0. */
#define TOKEN_SEG 0xE000
#define TOKENS 64

static struct { uint8_t *p; uint16_t len; } tokens[TOKENS];
static int token_next;

void mem_reset(void)
{
    memset(sim_mem, 0, sizeof sim_mem);
    memset(tokens, 0, sizeof tokens);
    token_next = 0;
}

uint16_t mem_get16(uint32_t a)
{
    return sim_mem[a & 0xFFFFF] | sim_mem[(a + 1) & 0xFFFFF] << 8;
}

void mem_set16(uint32_t a, uint16_t v)
{
    sim_mem[a & 0xFFFFF] = v & 0xFF;
    sim_mem[(a + 1) & 0xFFFFF] = v >> 8;
}

uint32_t sim_far_token(void *p, uint16_t len)
{
    int i = token_next;
    token_next = (token_next + 1) % TOKENS;
    tokens[i].p = (uint8_t *)p;
    tokens[i].len = len;
    return (uint32_t)(TOKEN_SEG + i) << 16;
}

void sim_far_release(uint32_t far)
{
    int i = (int)(far >> 16) - TOKEN_SEG;
    if (i < 0 || i >= TOKENS)
        return;
    tokens[i].p = 0;
    tokens[i].len = 0;
    if ((i + 1) % TOKENS == token_next)
        token_next = i;
}

void *sim_far_ptr(uint16_t seg, uint16_t off, uint16_t len)
{
    int i = (int)seg - TOKEN_SEG;
    if (i >= 0 && i < TOKENS) {
        if (!tokens[i].p || (uint32_t)off + len > tokens[i].len)
            return 0;
        return tokens[i].p + off;
    }
    uint32_t a = ((uint32_t)seg << 4) + off;
    if (a + len > sizeof sim_mem)
        return 0;
    return sim_mem + a;
}

uint8_t pc_peekb(uint16_t seg, uint16_t off)
{
    uint8_t *p = (uint8_t *)sim_far_ptr(seg, off, 1);
    return p ? *p : 0;
}
