/* handover.cc -- the machine's state as one block, for the program that takes the machine over.
 *
 * Each device model names the variables that make its state at reset, in
 * the same order in every sim program, as they all run the same reset.
 * What a block cannot carry (host pointers, the registered callbacks)
 * stays in each process; a model's hooks keep its own across a load, and
 * register with the clock what the state says it watches. */
#include <stdlib.h>
#include <string.h>
#include "pc/sim/machine.h"

#define PARTS 96
#define HOOKS 16

static struct { void *p; uint32_t len; } parts[PARTS];
static int part_count;
static struct { void (*before)(void); void (*after)(void); } hooks[HOOKS];
static int hook_count;

void handover_reset(void)
{
    part_count = hook_count = 0;
}

void machine_state(void *p, uint32_t len)
{
    if (part_count == PARTS)
        abort();                /* a model with more parts than this: raise PARTS */
    parts[part_count].p = p;
    parts[part_count++].len = len;
}

void machine_state_hooks(void (*before)(void), void (*after)(void))
{
    if (hook_count == HOOKS)
        abort();
    hooks[hook_count].before = before;
    hooks[hook_count++].after = after;
}

uint32_t machine_state_size(void)
{
    uint32_t n = 8;
    for (int i = 0; i < part_count; i++)
        n += parts[i].len;
    return n;
}

/* The block: the number of parts, the size of them all, then each part. */
void machine_state_save(uint8_t *out)
{
    uint32_t head[2] = { (uint32_t)part_count, machine_state_size() };
    memcpy(out, head, sizeof head);
    out += sizeof head;
    for (int i = 0; i < part_count; i++) {
        memcpy(out, parts[i].p, parts[i].len);
        out += parts[i].len;
    }
}

/* -1, and nothing changed, when the block is not one of this machine's. */
int machine_state_load(const uint8_t *in, uint32_t len)
{
    uint32_t head[2];
    if (len < sizeof head)
        return -1;
    memcpy(head, in, sizeof head);
    if (head[0] != (uint32_t)part_count || head[1] != machine_state_size() || len != head[1])
        return -1;
    for (int i = 0; i < hook_count; i++)
        if (hooks[i].before)
            hooks[i].before();
    in += sizeof head;
    for (int i = 0; i < part_count; i++) {
        memcpy(parts[i].p, in, parts[i].len);
        in += parts[i].len;
    }
    for (int i = 0; i < hook_count; i++)
        if (hooks[i].after)
            hooks[i].after();
    return 0;
}
