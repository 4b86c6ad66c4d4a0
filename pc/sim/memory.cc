/* memory.cc -- the first megabyte of the machine, and far tokens for host buffers. */
#include <string.h>
#include "pc/sim/machine.h"

uint8_t sim_mem[0x100000];

/* Host buffers handed to a service through DS:DX or ES:BX get a segment of
 * their own here, so pc_peekb reads the very bytes; offsets start at 0.
 * Each program on the machine has a range of its own (remote.cc), and the
 * buffers another program's call brought along stand at their segments
 * while that call lasts. */
#define TOKEN_SEG 0xE000
#define TOKENS 64
#define FOREIGN 32

static struct { uint8_t *p; uint16_t len; } tokens[TOKENS];
static int token_next;
static uint16_t token_base = TOKEN_SEG;
static struct far_buf foreign[FOREIGN];
static int foreign_count;

/* A machine uses a few pages of its megabyte: cleared, it would all be
 * made resident. */
void mem_reset(void)
{
    if (!machine_fresh())
        memset(sim_mem, 0, sizeof sim_mem);
    memset(tokens, 0, sizeof tokens);
    token_next = 0;
    token_base = TOKEN_SEG;
    foreign_count = 0;
    machine_state(sim_mem, 0x600);              /* vectors, BIOS and DOS data */
    machine_state(sim_mem + 0x8000, 0x100);     /* the PSP and its DTA */
    machine_state(VIDEO_MEM, SCREEN_ROWS * SCREEN_COLS * 2);
}

void mem_token_level(int level)
{
    token_base = (uint16_t)(TOKEN_SEG + level * TOKENS);
}

int mem_token_owner(uint16_t seg)
{
    if (seg < TOKEN_SEG || seg >= TOKEN_SEG + REMOTE_LEVELS * TOKENS)
        return -1;
    return (seg - TOKEN_SEG) / TOKENS;
}

int mem_far_buffers(struct far_buf *out, int max)
{
    int n = 0;
    for (int i = 0; i < TOKENS && n < max; i++)
        if (tokens[i].p) {
            out[n].seg = (uint16_t)(token_base + i);
            out[n].len = tokens[i].len;
            out[n++].p = tokens[i].p;
        }
    for (int i = 0; i < foreign_count && n < max; i++)
        out[n++] = foreign[i];
    return n;
}

int mem_foreign_push(uint16_t seg, uint8_t *p, uint16_t len)
{
    if (foreign_count == FOREIGN)
        return -1;
    foreign[foreign_count].seg = seg;
    foreign[foreign_count].len = len;
    foreign[foreign_count++].p = p;
    return 0;
}

/* A buffer that came again with a call made inside the call that brought
 * it first leaves what was written into it to the copy below. */
void mem_foreign_pop(int n)
{
    for (; n > 0 && foreign_count > 0; n--) {
        struct far_buf *top = &foreign[--foreign_count];
        for (int k = foreign_count - 1; k >= 0; k--)
            if (foreign[k].seg == top->seg) {
                memcpy(foreign[k].p, top->p, top->len < foreign[k].len ? top->len : foreign[k].len);
                break;
            }
    }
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
    return (uint32_t)(token_base + i) << 16;
}

void sim_far_release(uint32_t far)
{
    int i = (int)(far >> 16) - token_base;
    if (i < 0 || i >= TOKENS)
        return;
    tokens[i].p = 0;
    tokens[i].len = 0;
    if ((i + 1) % TOKENS == token_next)
        token_next = i;
}

void *sim_far_ptr(uint16_t seg, uint16_t off, uint16_t len)
{
    int i = (int)seg - token_base;
    if (i >= 0 && i < TOKENS) {
        if (!tokens[i].p || (uint32_t)off + len > tokens[i].len)
            return 0;
        return tokens[i].p + off;
    }
    if (mem_token_owner(seg) >= 0) {
        for (int k = foreign_count - 1; k >= 0; k--)
            if (foreign[k].seg == seg)
                return (uint32_t)off + len > foreign[k].len ? 0 : foreign[k].p + off;
        return 0;
    }
    if (machine_far >= 0)
        return 0;               /* the machine's memory is elsewhere: pc_peekb asks for it */
    uint32_t a = ((uint32_t)seg << 4) + off;
    if (a + len > sizeof sim_mem)
        return 0;
    return sim_mem + a;
}

uint8_t pc_peekb(uint16_t seg, uint16_t off)
{
    if (machine_far >= 0 && mem_token_owner(seg) < 0)
        return remote_peekb(seg, off);
    uint8_t *p = (uint8_t *)sim_far_ptr(seg, off, 1);
    return p ? *p : 0;
}
