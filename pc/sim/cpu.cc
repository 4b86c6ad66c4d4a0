/* cpu.cc -- the CPU's part: the interrupt flag, the vector table and delivery. */
#include <stdlib.h>
#include <string.h>
#include "pc/sim/machine.h"

int cpu_if;

/* Handlers sit behind fake far pointers: the machine's own in the BIOS
 * segment, the program's in a segment of its own. */
#define MACHINE_SEG 0xF000
#define MACHINE_OFF 0xE000
#define MACHINE_MAX 32
#define PROGRAM_SEG 0x1000
#define PROGRAM_OFF 0x0100
#define PROGRAM_MAX 8

static pc_handler machine_handlers[MACHINE_MAX];
static int machine_count;
static pc_handler program_handlers[PROGRAM_MAX];
static int program_count;
static int depth;               /* nested handlers, as stack frames would */
static int irq_now;             /* the handler running was taken from the 8259A, or chained from one */

/* A slow CPU (PC_CPU=386sx, sim_cpu_slow): a hardware interrupt starts
 * latency_us after its request at the earliest, later while interrupts are
 * off, and each handler holds the CPU for its run, the timer's (the BIOS
 * and DOS behind the program's hooks) for longer, so that requests
 * meanwhile wait.  0: interrupts are taken the moment they are let
 * through. */
static struct {
    uint32_t latency_us, handler_us, timer_us;
    uint64_t seen;              /* us the waiting request was first seen; 0 none */
    uint64_t busy_until;        /* us the last handler's run ends */
} slow;
static int slow_registered;     /* its event is known to this process's clock */

void cpu_reset(void)
{
    cpu_if = 1;
    MACHINE_STATE(cpu_if);
    memset(&slow, 0, sizeof slow);
    slow_registered = 0;
    MACHINE_STATE(slow);
    const char *cpu = getenv("PC_CPU");
    if (cpu && strcmp(cpu, "386sx") == 0)
        sim_cpu_slow(SIM_386SX_LATENCY_US, SIM_386SX_HANDLER_US, SIM_386SX_TIMER_US);
    machine_count = program_count = depth = 0;
    memset(machine_handlers, 0, sizeof machine_handlers);
    memset(program_handlers, 0, sizeof program_handlers);
}

static pc_vector encode(uint16_t seg, uint16_t off)
{
    return (pc_vector)seg << 16 | off;
}

pc_vector sim_machine_vector(pc_handler h)
{
    for (int i = 0; i < machine_count; i++)
        if (machine_handlers[i] == h)
            return encode(MACHINE_SEG, MACHINE_OFF + i * 4);
    if (machine_count == MACHINE_MAX)
        return 0;
    machine_handlers[machine_count] = h;
    return encode(MACHINE_SEG, MACHINE_OFF + machine_count++ * 4);
}

/* Each program on the machine has its code segment: the first program's
 * at PROGRAM_SEG, the one it runs at the next (remote.cc). */
static uint16_t program_seg(int level)
{
    return (uint16_t)(PROGRAM_SEG + level * PROGRAM_SEG);
}

pc_vector pc_make_vector(pc_handler h)
{
    uint16_t seg = program_seg(remote_level);
    for (int i = 0; i < program_count; i++)
        if (program_handlers[i] == h)
            return encode(seg, PROGRAM_OFF + i * 16);
    if (program_count == PROGRAM_MAX)
        return 0;
    program_handlers[program_count] = h;
    return encode(seg, PROGRAM_OFF + program_count++ * 16);
}

/* The handler behind v; for a handler of another program on this machine,
 * 0 with its level and index. */
static pc_handler lookup(pc_vector v, int *level, int *index)
{
    uint16_t seg = v >> 16, off = v & 0xFFFF;
    *level = -1;
    if (seg == MACHINE_SEG && off >= MACHINE_OFF && (off - MACHINE_OFF) % 4 == 0) {
        int i = (off - MACHINE_OFF) / 4;
        return i < machine_count ? machine_handlers[i] : 0;
    }
    if (off < PROGRAM_OFF || (off - PROGRAM_OFF) % 16 != 0 || (off - PROGRAM_OFF) / 16 >= PROGRAM_MAX)
        return 0;
    int i = (off - PROGRAM_OFF) / 16;
    if (seg == program_seg(remote_level))
        return i < program_count ? program_handlers[i] : 0;
    for (int l = 0; l < REMOTE_LEVELS; l++)
        if (l != remote_level && seg == program_seg(l)) {
            *level = l;
            *index = i;
        }
    return 0;
}

void remote_run_handler(int index, struct regs *r)
{
    if (index >= 0 && index < program_count && program_handlers[index])
        program_handlers[index](r);
}

pc_vector cpu_vector(uint8_t n)
{
    return encode(mem_get16(n * 4 + 2), mem_get16(n * 4));
}

void cpu_set_vector(uint8_t n, pc_vector v)
{
    mem_set16(n * 4, v & 0xFFFF);
    mem_set16(n * 4 + 2, v >> 16);
}

void sim_vector_set(uint8_t n, pc_vector v)
{
    cpu_set_vector(n, v);
}

/* As INT and IRET do: flags pushed, IF cleared for the handler, the
 * pushed IF back afterwards; the handler's other flags are the answer.
 * A value with no handler behind it is a bare IRET. */
void cpu_run_vector(pc_vector v, struct regs *r, int irq)
{
    int level, index = 0;
    pc_handler h = lookup(v, &level, &index);
    int saved = cpu_if, saved_irq = irq_now;
    if ((!h && level < 0) || depth > 200)
        return;
    r->flags = (uint16_t)((r->flags & ~PC_IF) | (saved ? PC_IF : 0));
    cpu_if = 0;
    irq_now = irq;
    depth++;
    if (h)
        h(r);
    else
        remote_handler(level, index, r, irq);
    depth--;
    irq_now = saved_irq;
    cpu_if = saved;
    r->flags = (uint16_t)((r->flags & ~PC_IF) | (saved ? PC_IF : 0));
}

void pc_chain(pc_vector v, struct regs *r)
{
    if (machine_far >= 0)
        return remote_chain(v, r);
    cpu_run_vector(v, r, irq_now);
}

void pc_int(uint8_t n, struct regs *r)
{
    if (machine_far >= 0)
        return remote_int(n, r);
    sim_service();
    cpu_run_vector(cpu_vector(n), r, 0);
    clock_changed();            /* a driver stand-in may have moved its line */
}

static uint64_t slow_due(void)
{
    uint64_t at = slow.seen + slow.latency_us;
    return at > slow.busy_until ? at : slow.busy_until;
}

static uint64_t slow_next(void)
{
    return slow.latency_us && slow.seen ? slow_due() : UINT64_MAX;
}

static void slow_run(uint64_t now)
{
    (void)now;
    cpu_check_irq();
}

void sim_cpu_slow(uint32_t latency_us, uint32_t handler_us, uint32_t timer_us)
{
    slow.latency_us = latency_us ? latency_us : (handler_us || timer_us ? 1 : 0);
    slow.handler_us = handler_us;
    slow.timer_us = timer_us;
    slow.seen = slow.busy_until = 0;
}

/* Whether the slow CPU takes the waiting request now; else its event
 * brings it when it is due. */
static int slow_takes(void)
{
    uint64_t now = sim_now_us();
    if (!slow.seen)
        slow.seen = now;
    if (!slow_registered) {
        slow_registered = 1;
        sim_device_add(slow_next, slow_run);
    }
    if (now < slow_due()) {
        clock_changed();
        return 0;
    }
    return 1;
}

/* Between two instructions: while IF is set and the 8259A raises INTR,
 * take the vector and run its handler right here. */
void cpu_check_irq(void)
{
    if (slow.latency_us && !pic_intr())
        slow.seen = 0;          /* a request withdrawn before it was taken */
    while (cpu_if && pic_intr()) {
        if (slow.latency_us && !slow_takes())
            return;
        int vec = pic_ack();
        if (vec < 0)
            return;
        if (slow.latency_us) {
            slow.busy_until = sim_now_us() + (vec == 0x08 ? slow.timer_us : slow.handler_us);
            slow.seen = 0;
        }
        struct regs r;
        memset(&r, 0, sizeof r);
        r.flags = PC_IF;
        cpu_run_vector(cpu_vector((uint8_t)vec), &r, 1);
    }
}

void pc_cli(void)
{
    if (machine_far >= 0)
        return remote_flag(0);
    cpu_if = 0;
}

void pc_sti(void)
{
    if (machine_far >= 0)
        return remote_flag(1);
    cpu_if = 1;
    sim_service();
}

int sim_cpu_if(void)
{
    return cpu_if;
}
