/* pic_test.cc -- delivery through the 8259A pair: masks, priorities, EOI, cli/sti, cascade. */
#include <gtest/gtest.h>
#include "pc/pc.h"
#include "pc/sim/sim.h"
#include "pc/sim/uart.h"
#include <string>

// Raises interrupt lines on the simulated 8259A pair and checks when, and in what order, the
// handlers run. Handlers log their line in a shared array; the Pic tests clear it through the
// common setup, hook a vector, open the mask and raise a line. Delivery happens inside the call
// that makes it possible, so the log can be checked straight afterwards. Two short tests cover an
// empty port and the speaker.
static int order[16];
static int order_len;
static int nested_depth, max_depth;

static void note(int line)
{
    if (order_len < 16)
        order[order_len++] = line;
}

/* Handlers that remember their line and do not end the interrupt. */
static void irq3_no_eoi(struct regs *) { note(3); }
static void irq3_eoi(struct regs *) { note(3); pc_outb(0x20, 0x20); }
static void irq10_eoi(struct regs *) { note(10); pc_outb(0xA0, 0x20); pc_outb(0x20, 0x20); }

/* IRQ4 that lets a higher line in and watches it come. */
static void irq4_sti(struct regs *)
{
    nested_depth++;
    if (nested_depth > max_depth)
        max_depth = nested_depth;
    note(4);
    pc_sti();
    // Requests come from a rising edge, so the line is dropped first to make sure that raising it
    // counts.
    sim_irq_lower(3);
    sim_irq_raise(3);           /* higher priority: runs inside */
    sim_irq_lower(5);
    sim_irq_raise(5);           /* lower: waits for our EOI */
    note(40);
    pc_cli();
    pc_outb(0x20, 0x64);        /* specific EOI for line 4 */
    nested_depth--;
}

static void irq5_eoi(struct regs *) { note(5); pc_outb(0x20, 0x20); }

static void setup(void)
{
    sim_reset();
    // A stepped clock keeps timer ticks from arriving by themselves between the steps.
    sim_clock_manual(1);
    order_len = 0;
    nested_depth = max_depth = 0;
}

TEST(Pic, masked_line_is_held_until_unmasked)
{
    setup();
    pc_set_vector(0x0B, pc_make_vector(irq3_eoi));
    pc_outb(0x21, pc_inb(0x21) | 0x08);
    sim_irq_raise(3);
    EXPECT_EQ(order_len, 0);
    EXPECT_EQ(sim_pic_irr(0) & 0x08, 0x08);
    pc_outb(0x21, pc_inb(0x21) & ~0x08);
    ASSERT_EQ(order_len, 1);
    EXPECT_EQ(order[0], 3);
    EXPECT_EQ(sim_pic_isr(0), 0);
}

TEST(Pic, no_second_delivery_before_eoi)
{
    setup();
    pc_set_vector(0x0B, pc_make_vector(irq3_no_eoi));
    pc_outb(0x21, pc_inb(0x21) & ~0x08);
    sim_irq_raise(3);
    sim_irq_lower(3);
    sim_irq_raise(3);           /* a second request, latched */
    EXPECT_EQ(order_len, 1);
    EXPECT_EQ(sim_pic_isr(0), 0x08);
    // The EOI alone releases the latched request, and the handler runs a second time within this
    // write.
    pc_outb(0x20, 0x20);
    EXPECT_EQ(order_len, 2);
}

TEST(Pic, cli_holds_delivery_until_sti)
{
    setup();
    pc_set_vector(0x0B, pc_make_vector(irq3_eoi));
    pc_outb(0x21, pc_inb(0x21) & ~0x08);
    pc_cli();
    sim_irq_raise(3);
    // A port read and 200 ms of machine time are both chances to deliver, and neither may do so
    // while IF is 0.
    pc_inb(0x21);
    sim_step_us(200000);
    EXPECT_EQ(order_len, 0);
    EXPECT_EQ(sim_cpu_if(), 0);
    pc_sti();
    EXPECT_EQ(order_len, 1);
}

TEST(Pic, higher_line_interrupts_a_handler_after_sti)
{
    setup();
    pc_set_vector(0x0B, pc_make_vector(irq3_eoi));
    pc_set_vector(0x0C, pc_make_vector(irq4_sti));
    pc_set_vector(0x0D, pc_make_vector(irq5_eoi));
    pc_outb(0x21, pc_inb(0x21) & ~0x38);
    sim_irq_raise(4);
    /* 3 inside 4; 5 only after 4's EOI; IF back on after the handler */
    ASSERT_EQ(order_len, 4);
    EXPECT_EQ(order[0], 4);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], 40);
    EXPECT_EQ(order[3], 5);
    EXPECT_EQ(sim_cpu_if(), 1);
    EXPECT_EQ(sim_pic_isr(0), 0);
}

TEST(Pic, slave_lines_cascade_through_line_2)
{
    setup();
    pc_set_vector(0x72, pc_make_vector(irq10_eoi));
    pc_outb(0xA1, pc_inb(0xA1) & ~0x04);
    pc_outb(0x21, pc_inb(0x21) | 0x04);     /* cascade masked: held */
    sim_irq_raise(10);
    EXPECT_EQ(order_len, 0);
    pc_outb(0x21, pc_inb(0x21) & ~0x04);
    ASSERT_EQ(order_len, 1);
    EXPECT_EQ(order[0], 10);
    EXPECT_EQ(sim_pic_isr(0), 0);
    EXPECT_EQ(sim_pic_isr(1), 0);
}

TEST(Pic, ocw3_reads_irr_and_isr)
{
    setup();
    // Keeps the request waiting in IRR, so that the two registers differ when read.
    pc_cli();
    pc_outb(0x21, pc_inb(0x21) & ~0x08);
    sim_irq_raise(3);
    // 0Ah selects IRR for later reads of port 20h and 0Bh selects ISR; each chip keeps its own
    // choice.
    pc_outb(0x20, 0x0A);
    EXPECT_EQ(pc_inb(0x20) & 0x08, 0x08);   /* requested */
    pc_outb(0x20, 0x0B);
    EXPECT_EQ(pc_inb(0x20), 0);             /* nothing in service yet */
    pc_outb(0xA0, 0x0B);
    EXPECT_EQ(pc_inb(0xA0), 0);
}

TEST(Pic, initialisation_moves_the_vector_base)
{
    setup();
    pc_set_vector(0x53, pc_make_vector(irq3_eoi));
    pc_outb(0x20, 0x11);
    pc_outb(0x21, 0x50);
    pc_outb(0x21, 0x04);
    pc_outb(0x21, 0x01);
    EXPECT_EQ(sim_pic_imr(0), 0);           /* ICW1 clears the mask */
    pc_outb(0x21, 0xF7);
    sim_irq_raise(3);
    ASSERT_EQ(order_len, 1);
}

TEST(Ports, nothing_behind_a_port_reads_ff)
{
    sim_reset();
    EXPECT_EQ(pc_inb(0x2F8), 0xFF);
    EXPECT_EQ(pc_inb(0x300), 0xFF);
}

TEST(Speaker, channel_2_and_port_61h)
{
    sim_reset();
    EXPECT_EQ(sim_speaker_on(), 0);
    pc_outb(0x43, 0xB6);
    // The control word asks for low byte then high byte: 400 is 190h, so 90h goes first, then 01h.
    pc_outb(0x42, 400 & 0xFF);
    pc_outb(0x42, 400 >> 8);
    pc_outb(0x61, pc_inb(0x61) | 0x03);
    EXPECT_EQ(sim_speaker_on(), 1);
    EXPECT_EQ(sim_speaker_divisor(), 400);
    // Bit 0 gates the channel and bit 1 passes it to the speaker; clearing bit 1 alone is enough
    // for silence.
    pc_outb(0x61, pc_inb(0x61) & ~0x02);
    EXPECT_EQ(sim_speaker_on(), 0);
}

/* A slow CPU: the handler starts its latency after the request, and a
 * request that comes while the timer's handler holds the CPU waits for
 * it; so a UART without a FIFO at 115200 bit/s overruns at each tick, one
 * with a FIFO does not. */
static uint64_t ran_at;
static void irq3_when(struct regs *) { ran_at = sim_now_us(); pc_outb(0x20, 0x20); }
static uint32_t com1_bytes;
static void com1_reader(struct regs *)
{
    while (pc_inb(0x3F8 + 5) & 1) {
        pc_inb(0x3F8);
        com1_bytes++;
    }
    pc_outb(0x20, 0x20);
}

TEST(Pic, slow_cpu_takes_interrupts_late)
{
    setup();
    sim_cpu_slow(40, 60, 250);
    pc_set_vector(0x0B, pc_make_vector(irq3_when));
    pc_outb(0x21, pc_inb(0x21) & ~0x08);
    sim_step_us(1000);
    uint64_t t0 = sim_now_us();
    sim_irq_raise(3);
    EXPECT_EQ(ran_at, 0u) << "not at once";
    sim_step_us(100);
    EXPECT_EQ(ran_at, t0 + 40);
    sim_irq_lower(3);

    for (int type : { UART_16450, UART_16550A })
        for (int slow : { 0, 1 }) {
            setup();
            if (slow)
                sim_cpu_slow(SIM_386SX_LATENCY_US, SIM_386SX_HANDLER_US, SIM_386SX_TIMER_US);
            ASSERT_EQ(uart_wire(1, "test"), 0);
            sim_uart_type(1, type);
            com1_bytes = 0;
            pc_set_vector(0x0C, pc_make_vector(com1_reader));
            pc_outb(0x3F8 + 2, 0xC1);
            pc_outb(0x3F8 + 1, 0x01);
            pc_outb(0x3F8 + 4, 0x0B);
            pc_outb(0x21, pc_inb(0x21) & ~0x10);
            std::string paste(8000, 'x');       // 0.7 s at 115200 bit/s
            sim_line_send(1, paste.data(), (int)paste.size());
            sim_step_us(1100000);
            bool loses = slow && type == UART_16450;
            EXPECT_EQ(sim_uart_overruns(1) > 0, loses) << type << " slow " << slow;
            EXPECT_EQ(com1_bytes + sim_uart_overruns(1), 8000u) << type << " slow " << slow;
        }
}
