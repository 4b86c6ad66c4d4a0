/* pic.cc -- the 8259A pair: master at 20h/21h, slave at A0h/A1h on master line 2. */
#include <string.h>
#include "pc/sim/machine.h"
#include "pc/pic_regs.h"

struct pic_state {
    uint8_t irr;                /* requests latched, not yet taken */
    uint8_t isr;                /* in service, until EOI */
    uint8_t imr;                /* masked lines */
    uint8_t level;              /* input lines as the devices drive them */
    uint8_t base;               /* ICW2: vector of line 0 */
    uint8_t init_step;          /* ICW awaited next: 0 none, 2, 3, 4 */
    uint8_t icw1;
    uint8_t read_isr;           /* OCW3: what the command port reads */
};

static struct pic_state pics[2];

void pic_reset(void)
{
    memset(pics, 0, sizeof pics);
    pics[0].base = PIC_MASTER_VECTOR;
    pics[1].base = PIC_SLAVE_VECTOR;
    pics[0].imr = 0xB8;         /* as a BIOS leaves it: timer, keyboard, cascade, 3, 6 open */
    pics[1].imr = 0x9D;
    MACHINE_STATE(pics);
}

/* The highest-priority line that is requested, unmasked and above
 * everything in service; -1 if none. */
static int pic_pending(const struct pic_state *s, uint8_t extra)
{
    unsigned req = (unsigned)((s->irr | extra) & ~s->imr) & 0xFF;
    if (!req)
        return -1;
    unsigned first = req & (0u - req);          /* the lowest line, the highest priority */
    if (s->isr & ((first << 1) - 1))            /* that line or one above it in service */
        return -1;
    return __builtin_ctz(first);
}

static uint8_t slave_output(void)
{
    return pic_pending(&pics[1], 0) >= 0 ? 1 << PIC_CASCADE_LINE : 0;
}

int pic_intr(void)
{
    return pic_pending(&pics[0], slave_output()) >= 0;
}

int pic_ack(void)
{
    struct pic_state *m = &pics[0], *s = &pics[1];
    int n = pic_pending(m, slave_output());
    if (n < 0)
        return -1;
    m->isr |= (uint8_t)(1 << n);
    m->irr &= (uint8_t)~(1 << n);
    if (n != PIC_CASCADE_LINE)
        return m->base + n;
    int k = pic_pending(s, 0);
    if (k < 0)
        return s->base + 7;     /* spurious */
    s->isr |= (uint8_t)(1 << k);
    s->irr &= (uint8_t)~(1 << k);
    return s->base + k;
}

/* The only place a changed request reaches the CPU. */
static void pic_update_irq(void)
{
    cpu_check_irq();
}

void sim_irq_raise(int line)
{
    if (line < 0 || line > 15)
        return;
    struct pic_state *s = &pics[line >> 3];
    uint8_t bit = (uint8_t)(1 << (line & 7));
    if (!(s->level & bit))
        s->irr |= bit;          /* edge triggered */
    s->level |= bit;
    pic_update_irq();
}

void sim_irq_lower(int line)
{
    if (line < 0 || line > 15)
        return;
    struct pic_state *s = &pics[line >> 3];
    uint8_t bit = (uint8_t)(1 << (line & 7));
    s->level &= (uint8_t)~bit;
    s->irr &= (uint8_t)~bit;
}

static void pic_eoi(struct pic_state *s, uint8_t v)
{
    if (v & PIC_OCW2_SL) {
        s->isr &= (uint8_t)~(1 << (v & 7));
        return;
    }
    for (int n = 0; n < 8; n++)
        if (s->isr & (1 << n)) {
            s->isr &= (uint8_t)~(1 << n);
            return;
        }
}

static uint8_t pic_read(uint16_t port)
{
    struct pic_state *s = &pics[port >= PIC_SLAVE_CMD];
    if (port & 1)
        return s->imr;
    return s->read_isr ? s->isr : s->irr;
}

static void pic_write(uint16_t port, uint8_t v)
{
    struct pic_state *s = &pics[port >= PIC_SLAVE_CMD];
    if (port & 1) {
        switch (s->init_step) {
        case 2:
            s->base = v & 0xF8;
            s->init_step = (s->icw1 & PIC_ICW1_SNGL) ? ((s->icw1 & PIC_ICW1_IC4) ? 4 : 0) : 3;
            break;
        case 3:
            s->init_step = (s->icw1 & PIC_ICW1_IC4) ? 4 : 0;
            break;
        case 4:
            s->init_step = 0;
            break;
        default:
            s->imr = v;
            break;
        }
    } else if (v & PIC_ICW1_INIT) {
        s->icw1 = v;
        s->init_step = 2;
        s->imr = s->isr = s->irr = 0;
        s->read_isr = 0;
    } else if (v & PIC_OCW3_SEL) {
        if (v & PIC_OCW3_RR)
            s->read_isr = v & PIC_OCW3_RIS;
    } else if (v & PIC_OCW2_EOI) {
        pic_eoi(s, v);
    }
    pic_update_irq();
}

void pic_ports_map(void)
{
    sim_port_map(PIC_MASTER_CMD, 2, pic_read, pic_write);
    sim_port_map(PIC_SLAVE_CMD, 2, pic_read, pic_write);
}

uint8_t sim_pic_isr(int chip)
{
    return pics[chip ? 1 : 0].isr;
}

uint8_t sim_pic_imr(int chip)
{
    return pics[chip ? 1 : 0].imr;
}

uint8_t sim_pic_irr(int chip)
{
    return pics[chip ? 1 : 0].irr;
}
