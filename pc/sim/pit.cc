/* pit.cc -- the 8253 at 40h-43h, and port 61h with the speaker gate. */
#include <string.h>
#include "pc/sim/machine.h"
#include "pc/pit_regs.h"

/* Control word (43h) */
#define CW_CHANNEL(v) ((v) >> 6)        /* 0-2; 3 is read-back on an 8254 */
#define CW_ACCESS(v)  (((v) >> 4) & 3)  /* 0 latch, 1 low, 2 high, 3 low then high */
#define CW_MODE(v)    (((v) >> 1) & 7)

struct pit_channel {
    uint8_t mode, access;
    uint32_t divisor;           /* 1-65536 */
    uint16_t reload;            /* value being written */
    uint8_t write_high;         /* low byte written, high byte next */
    uint8_t read_high;
    uint8_t latched;
    uint16_t latch;
    uint64_t start_us;          /* machine time the count was loaded */
};

static struct pit_channel ch[3];
static uint64_t ticks;          /* channel 0 periods since start_us */
static uint8_t port61;

void pit_reset(void)
{
    memset(ch, 0, sizeof ch);
    for (int i = 0; i < 3; i++) {
        ch[i].mode = 3;
        ch[i].access = 3;
        ch[i].divisor = 65536;
    }
    ticks = 0;
    port61 = 0;
    MACHINE_STATE(ch);
    MACHINE_STATE(ticks);
    MACHINE_STATE(port61);
}

/* Machine time of the end of channel 0's period k, counted from its load. */
static uint64_t tick_time(uint64_t k)
{
    return ch[0].start_us + k * ch[0].divisor * 1000000u / PIT_HZ;
}

static uint64_t pit_next(void)
{
    return tick_time(ticks + 1);
}

static void pit_run(uint64_t now)
{
    while (tick_time(ticks + 1) <= now) {
        ticks++;
        sim_irq_lower(0);       /* OUT0 falls and rises: one edge a period */
        sim_irq_raise(0);
    }
}

/* Channel 0's periods that ended by machine time `until` and were never
 * taken: the count goes on, and the 8259A holds one request for them all. */
void pit_missed(uint64_t until)
{
    if (tick_time(ticks + 1) > until)
        return;
    uint64_t k = (until - ch[0].start_us) * PIT_HZ / ((uint64_t)ch[0].divisor * 1000000u);
    while (k > ticks + 1 && tick_time(k) > until)
        k--;
    ticks = k > ticks ? k : ticks + 1;
    sim_irq_lower(0);
    sim_irq_raise(0);
}

static uint16_t pit_count(int i)
{
    uint64_t clocks = (sim_now_us() - ch[i].start_us) * PIT_HZ / 1000000u;
    return (uint16_t)(ch[i].divisor - clocks % ch[i].divisor);
}

static void pit_load(int i, uint16_t v)
{
    ch[i].divisor = v ? v : 65536;
    ch[i].start_us = sim_now_us();
    if (i == 0)
        ticks = 0;
}

static uint8_t pit_read(uint16_t port)
{
    if (port == PIT_CONTROL)
        return 0xFF;
    struct pit_channel *c = &ch[port - PIT_CHANNEL0];
    uint16_t v = c->latched ? c->latch : pit_count(port - PIT_CHANNEL0);
    uint8_t b;
    if (c->access == 1)
        b = v & 0xFF;
    else if (c->access == 2)
        b = v >> 8;
    else {
        b = c->read_high ? v >> 8 : v & 0xFF;
        c->read_high ^= 1;
        if (c->read_high)
            return b;
    }
    c->latched = 0;
    return b;
}

static void pit_write(uint16_t port, uint8_t v)
{
    if (port == PIT_CONTROL) {
        int i = CW_CHANNEL(v);
        if (i == 3)
            return;
        if (CW_ACCESS(v) == 0) {
            ch[i].latch = pit_count(i);
            ch[i].latched = 1;
            ch[i].read_high = 0;
            return;
        }
        ch[i].access = CW_ACCESS(v);
        ch[i].mode = CW_MODE(v);
        ch[i].write_high = 0;
        ch[i].read_high = 0;
        return;
    }
    int i = port - PIT_CHANNEL0;
    struct pit_channel *c = &ch[i];
    if (c->access == 1)
        pit_load(i, v);
    else if (c->access == 2)
        pit_load(i, (uint16_t)(v << 8));
    else if (!c->write_high) {
        c->reload = v;
        c->write_high = 1;
    } else {
        c->write_high = 0;
        pit_load(i, (uint16_t)(c->reload | v << 8));
    }
}

static uint8_t p61_read(uint16_t port)
{
    static uint8_t refresh;
    refresh ^= PORT61_REFRESH;
    uint8_t out2 = 0;
    if (port61 & PORT61_GATE2) {
        uint16_t n = pit_count(2);
        out2 = n > ch[2].divisor / 2 ? PORT61_OUT2 : 0;
    }
    return (uint8_t)((port61 & 0x0F) | refresh | out2);
}

static void p61_write(uint16_t port, uint8_t v)
{
    if ((v & PORT61_GATE2) && !(port61 & PORT61_GATE2))
        ch[2].start_us = sim_now_us();
    port61 = v;
}

void pit_ports_map(void)
{
    sim_port_map(PIT_CHANNEL0, PIT_PORTS, pit_read, pit_write);
    sim_port_map(PORT61, 1, p61_read, p61_write);
    sim_device_add(pit_next, pit_run);
}

int sim_speaker_on(void)
{
    return (port61 & (PORT61_GATE2 | PORT61_SPKR)) == (PORT61_GATE2 | PORT61_SPKR);
}

uint16_t sim_speaker_divisor(void)
{
    return (uint16_t)ch[2].divisor;
}
