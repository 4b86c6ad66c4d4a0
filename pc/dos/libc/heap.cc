/* heap.cc -- malloc and free: first fit between the end of bss and the stacks. */
#include <stdlib.h>
#include <stdint.h>

// The heap is one run of adjoining blocks, each led by a header whose size leads to the next.
// malloc sets up a single free block on first use, then walks from the start, joining and
// splitting as it goes. free only clears a flag.
extern "C" char __heap_start[], __heap_end[];

struct block {
    uint16_t size;              /* bytes, header included */
    uint16_t used;
};

static struct block *first;

static struct block *next(struct block *b)
{
    return (struct block *)((char *)b + b->size);
}

void *malloc(size_t n)
{
    char *end = __heap_end;
    if (!first) {
        first = (struct block *)__heap_start;
        first->size = (uint16_t)(end - __heap_start) & ~3;
        first->used = 0;
    }
    // Keeps the rounded sum below within 16 bits.
    if (n > 0xfff0)
        return 0;
    // Header added and rounded up to 4: n = 10 gives 16.
    uint16_t want = (uint16_t)((n + sizeof(struct block) + 3) & ~3);
    for (struct block *b = first; (char *)b < end; b = next(b)) {
        if (b->used)
            continue;
        while ((char *)next(b) < end && !next(b)->used)
            b->size += next(b)->size;          /* join free neighbours */
        if (b->size < want)
            continue;
        // A smaller remainder stays with the block instead of becoming a fragment.
        if (b->size - want >= 16) {
            struct block *rest = (struct block *)((char *)b + want);
            rest->size = b->size - want;
            rest->used = 0;
            b->size = want;
        }
        b->used = 1;
        return b + 1;
    }
    return 0;
}

void free(void *p)
{
    if (p)
        ((struct block *)p - 1)->used = 0;
}
