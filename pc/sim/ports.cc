/* ports.cc -- the I/O port space: ranges claimed by devices, FFh elsewhere;
 * the system board's 8237 DMA controller and 8042 keyboard controller. */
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

static void board_ports_map(void);

void ports_reset(void)
{
    range_count = 0;
    if (!machine_fresh())
        memset(owner, 0, sizeof owner);
    board_ports_map();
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

/* ---- the system board's devices that only answer ---- */

/* The 8237 at 00h-0Fh: four channels' address and count registers, each
 * 16 bits through one byte-wide port and the byte flip-flop, as the BIOS
 * left them (floppy channel 2 at its terminal count).  Nothing moves:
 * what matters is that a program that takes these ports for a UART's
 * reads bytes that are no FFh and changes the controller by its writes. */
static struct {
    uint16_t reg[8];            /* channel n: address 2n, count 2n + 1 */
    uint8_t flip, status, command, mask, temp;
} dma;

static uint8_t dma_read(uint16_t port)
{
    if (port < 8) {
        uint8_t v = (uint8_t)(dma.flip ? dma.reg[port] >> 8 : dma.reg[port]);
        dma.flip ^= 1;
        return v;
    }
    switch (port) {
    case 0x08: { uint8_t v = dma.status; dma.status &= 0xF0; return v; }
    case 0x0D: return dma.temp;
    default: return 0xFF;       /* write-only registers */
    }
}

static void dma_write(uint16_t port, uint8_t v)
{
    if (port < 8) {
        uint16_t *r = &dma.reg[port];
        *r = dma.flip ? (uint16_t)((*r & 0x00FF) | v << 8) : (uint16_t)((*r & 0xFF00) | v);
        dma.flip ^= 1;
        return;
    }
    switch (port) {
    case 0x08: dma.command = v; break;
    case 0x0A: dma.mask = (uint8_t)((v & 4) ? dma.mask | 1 << (v & 3) : dma.mask & ~(1 << (v & 3))); break;
    case 0x0C: dma.flip = 0; break;
    case 0x0D: dma.flip = 0; dma.mask = 0x0F; dma.status = 0; break;   /* master clear */
    case 0x0E: dma.mask = 0; break;
    case 0x0F: dma.mask = v & 0x0F; break;
    default: break;
    }
}

/* The 8042: status at 64h (system flag, keyboard not inhibited, both
 * buffers empty) and the last scan code at 60h; commands are taken and
 * do nothing here. */
static uint8_t kbc_read(uint16_t port)
{
    return port == 0x64 ? 0x14 : 0x00;
}

static void kbc_write(uint16_t port, uint8_t v) { (void)port; (void)v; }

static void board_ports_map(void)
{
    memset(&dma, 0, sizeof dma);
    MACHINE_STATE(dma);
    dma.reg[5] = 0xFFFF;        /* channel 2's count after the BIOS's floppy read */
    dma.mask = 0x0F;
    sim_port_map(0x00, 0x10, dma_read, dma_write);
    sim_port_map(0x60, 1, kbc_read, kbc_write);
    sim_port_map(0x64, 1, kbc_read, kbc_write);
}

uint16_t sim_dma_register(int n) { return n >= 0 && n < 8 ? dma.reg[n] : 0; }
