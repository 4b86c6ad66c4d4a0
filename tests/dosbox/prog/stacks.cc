/* stacks.cc -- what only the dos machine has: interrupt entries from foreign stacks,
 * nested, with a timer running inside, and the first-fit heap. */
#include <stdio.h>
#include <stdlib.h>
#include "pc/pc.h"

// The handlers get only the register block, so what they find out reaches pc_main through these
// statics.
static pc_vector old08, old60, old10;
static volatile uint16_t video_calls;
static volatile uint16_t ticks;
static uint16_t block1, block2;
static uint16_t outer_ss, inner_ss;
static uintptr_t outer_at, inner_at;
static uint16_t inner_ax, inner_cf, inner_esi_high, ticks_inside;

/* int 60h with AX, run on the stack at seg:0FF0h; gives AX, CF and the
 * high word of ESI (loaded with 5A5Ah) as the interrupt left them.  The
 * 16-bit pushes are spelled out: inline asm is assembled as .code16gcc. */
static uint16_t foreign_int(uint16_t seg, uint16_t ax, uint16_t *cf, uint16_t *esi_high)
{
    // The old SS and ESP wait on the foreign stack during the interrupt, so the handler's
    // registers cannot lose them. Interrupts are off while SS and ESP change, as a tick between
    // the two would push onto a mixed address. The flags are fetched right after the int, while
    // they still hold the handler's answer.
    uint32_t a = ax, c = seg, s = 0x5a5a0000u;
    asm volatile(
        "mov %%ss, %%dx\n\t"
        "mov %%esp, %%ebx\n\t"
        "cli\n\t"
        "mov %%cx, %%ss\n\t"
        "mov $0x0ff0, %%esp\n\t"
        "sti\n\t"
        "pushw %%dx\n\t"
        "pushl %%ebx\n\t"
        "int $0x60\n\t"
        "pushfw\n\t"
        "popw %%cx\n\t"
        "popl %%ebx\n\t"
        "popw %%dx\n\t"
        "cli\n\t"
        "mov %%dx, %%ss\n\t"
        "mov %%ebx, %%esp\n\t"
        "sti"
        : "+a"(a), "+c"(c), "+S"(s) :: "ebx", "edx", "memory", "cc");
    *cf = c & PC_CF;
    *esi_high = s >> 16;
    return (uint16_t)a;
}

static uint16_t current_ss(void)
{
    uint16_t v;
    asm volatile("mov %%ss, %0" : "=r"(v));
    return v;
}

static void on_timer(struct regs *r)
{
    ticks++;
    pc_chain(old08, r);
}

static void on_video(struct regs *r)
{
    video_calls++;
    pc_chain(old10, r);
}

// AH 1 is the outer entry, which raises int 60h again with AH 2 for the inner one. They answer
// with opposite carries and different AX, so a mixed-up return shows. The address of the local
// marks how deep each stack is.
static void on_60(struct regs *r)
{
    char here;
    if (r->ah == 1) {
        outer_ss = current_ss();
        outer_at = (uintptr_t)&here;
        pc_sti();                       /* the timer now enters on our private stack */
        uint16_t t = ticks;
        // This ends only if ticks arrive, hence the pc_sti before it. The cast keeps the
        // difference right over a wrap: from 65535 to 1 is 2.
        while ((uint16_t)(ticks - t) < 2)
            pc_idle();
        ticks_inside = ticks - t;
        // A second block is needed: foreign_int starts at the same offset each time and would
        // overwrite the outer call's frame in block1.
        inner_ax = foreign_int(block2, 0x0200, &inner_cf, &inner_esi_high);
        r->ax = 0x5678;
        r->flags &= ~PC_CF;
    } else {
        inner_ss = current_ss();
        inner_at = (uintptr_t)&here;
        r->ax = 0x1234;
        r->flags |= PC_CF;
    }
}

// 100h paragraphs are 4096 bytes, just enough for a stack that starts at 0FF0h. A failure gives 0.
static uint16_t alloc(void)
{
    struct regs r = {};
    r.ah = 0x48;
    r.bx = 0x100;
    pc_int(0x21, &r);
    return r.flags & PC_CF ? 0 : r.ax;
}

static void check(const char *what, int ok)
{
    char line[64];
    int n = snprintf(line, sizeof line, "%s %d\r\n", what, ok);
    pc_dos_write(1, line, (uint16_t)n);
}

static void heap(void)
{
    char *a = (char *)malloc(100), *b = (char *)malloc(100);
    free(a);
    char *c = (char *)malloc(50);
    check("heap reuses a freed block", a && b && c == a);
    free(c);
    free(b);
    // 180 bytes fit neither freed block of 100 alone, so getting a's address back shows that the
    // two were joined.
    char *d = (char *)malloc(180);
    check("heap joins free neighbours", d == a);
    free(d);
    check("heap refuses what cannot fit", !malloc(60000) && !malloc(0x10000));
}

int pc_main(int argc, char **argv)
{
    char here;
    heap();
    block1 = alloc();
    block2 = alloc();
    check("blocks", block1 && block2);
    // Leaving here is possible without restoring anything, as no vector is hooked yet.
    if (!block1 || !block2)
        return 1;
    old08 = pc_get_vector(0x08);
    old60 = pc_get_vector(0x60);
    pc_set_vector(0x08, pc_make_vector(on_timer));
    pc_set_vector(0x60, pc_make_vector(on_60));

    uint16_t cf, esi_high;
    uint16_t ax = foreign_int(block1, 0x0100, &cf, &esi_high);
    uintptr_t first_outer = outer_at, first_inner = inner_at;
    check("outer answer", ax == 0x5678 && !cf);
    check("outer kept esi", esi_high == 0x5a5a);
    check("inner answer", inner_ax == 0x1234 && inner_cf);
    check("inner kept esi", inner_esi_high == 0x5a5a);
    check("handlers on our segment", outer_ss == current_ss() && inner_ss == current_ss());
    // The subtraction is unsigned: an inner stack above the outer one gives a huge value and fails
    // the upper limit.
    check("nested private stacks apart", outer_at - inner_at >= 0x400 && outer_at - inner_at < 0x1000);
    check("private stacks off the main one", (uintptr_t)&here - outer_at >= 0x1000);
    check("timer ran inside", ticks_inside >= 2);

    // The same call again must land on the same addresses; a private stack not released the first
    // time would shift them.
    foreign_int(block1, 0x0100, &cf, &esi_high);
    check("stack tops given back", outer_at == first_outer && inner_at == first_inner);

    /* A program run from here calls through our hooks on its own stack. */
    old10 = pc_get_vector(0x10);
    pc_set_vector(0x10, pc_make_vector(on_video));
    uint16_t t = ticks;
    int16_t e = pc_dos_exec("HELLO.COM", " TTY");
    pc_set_vector(0x10, old10);
    struct regs q = {};
    q.ah = 0x4d;
    pc_int(0x21, &q);
    // The child's teletype line, "hello 1 args, first 'TTY'" with its line end, is 27 characters,
    // enough for the 20 calls; 3 is its exit code.
    check("child ran through our video hook", !e && q.al == 3 && video_calls >= 20);
    check("timer hook ran in the child", ticks != t);

    pc_set_vector(0x60, old60);
    pc_set_vector(0x08, old08);
    return 0;
}
