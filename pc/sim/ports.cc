/* ports.cc -- the I/O port space: ranges claimed by devices, FFh elsewhere. */
#include <string.h>
#include "pc/sim/machine.h"

#define PORT_RANGES 24

static struct {
    uint16_t base, count;
    sim_port_read rd;
    sim_port_write wr;
} ranges[PORT_RANGES];
static int range_count;
static uint8_t owner[0x10000];  /* per port: 1 + the range that answers it, 0 none */

void ports_reset(void)
{
    range_count = 0;
    memset(owner, 0, sizeof owner);
}

/* A later claim of the same ports wins, so a device can be re-wired. */
int sim_port_map(uint16_t base, uint16_t count, sim_port_read rd, sim_port_write wr)
{
    for (int i = 0; i < range_count; i++)
        if (ranges[i].base == base && ranges[i].count == count) {
            ranges[i].rd = rd;
            ranges[i].wr = wr;
            return 0;
        }
    if (range_count == PORT_RANGES)
        return -1;
    ranges[range_count].base = base;
    ranges[range_count].count = count;
    ranges[range_count].rd = rd;
    ranges[range_count].wr = wr;
    range_count++;
    for (uint32_t p = base; p < (uint32_t)base + count && p <= 0xFFFF; p++)
        owner[p] = (uint8_t)range_count;
    return 0;
}

static int find(uint16_t port)
{
    return owner[port] - 1;
}

uint8_t pc_inb(uint16_t port)
{
    if (machine_far >= 0)
        return remote_inb(port);
    sim_service();
    int i = find(port);
    uint8_t v = (i >= 0 && ranges[i].rd) ? ranges[i].rd(port) : 0xFF;
    clock_changed();
    sim_service();
    return v;
}

void pc_outb(uint16_t port, uint8_t v)
{
    if (machine_far >= 0)
        return remote_outb(port, v);
    sim_service();
    int i = find(port);
    if (i >= 0 && ranges[i].wr)
        ranges[i].wr(port, v);
    clock_changed();
    sim_service();
}
