/* port.cc -- port selection, start-up and shut-down of the serial layer. */
#include <stdio.h>
#include <string.h>
#include <ctype.h>
#include "door/door.h"
#include "door/comm/com.h"
#include "door/comm/drivers.h"
#include "pc/int14_calls.h"
#include "pc/pic_regs.h"
#include "pc/uart_regs.h"

#define CASCADE_BIT (1 << PIC_CASCADE_LINE)

struct port_settings port_config = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, FOSSIL_INIT_EXT << 8, 0, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0
};

int16_t driver_kind(void)
{
    if (port_config.fossil_flag == 1) return com_fossil;
    if (port_config.digi_flag == 1) return com_digiboard;
    return com_uart;
}

static const uint16_t com_bases[4] = {
    UART_COM1_BASE, UART_COM2_BASE, UART_COM3_BASE, UART_COM4_BASE
};

char door_port_problem[100];
static char port_arg_text[20];  /* the override as given, for the start-up message */

static void set_irq(uint16_t irq)
{
    uint16_t line = irq & 7;
    port_config.irq_vector =
        (uint8_t)(irq < 8 ? irq + PIC_MASTER_VECTOR : irq - 8 + PIC_SLAVE_VECTOR);
    port_config.eoi_command = (uint8_t)(PIC_OCW2_SPECIFIC_EOI + line);
    port_config.pic_mask_bit = (uint8_t)(1 << line);
}

static int16_t port_fail(int16_t code)
{
    caller_info.local_mode = 1;
    if (code == 8) port_config.fossil_flag = 0;
    return code;
}

static int16_t open_fossil(const char *num)
{
    struct regs r;
    caller_info.com_port = (int16_t)((uint8_t)num[0] - 0x30 - 1);
    memset(&r, 0, sizeof r);
    r.ax = port_config.fossil_open_function;
    r.dx = (uint16_t)caller_info.com_port;
    pc_int14(&r);
    if (r.ax != FOSSIL_SIGNATURE) {
        port_config.fossil_open_function = FOSSIL_INIT << 8;
        memset(&r, 0, sizeof r);
        r.ax = FOSSIL_INIT << 8;
        r.dx = (uint16_t)caller_info.com_port;
        pc_int14(&r);
        if (r.ax != FOSSIL_SIGNATURE) return port_fail(door_err_no_driver);
    }
    port_config.fossil_flag = 1;
    port_config.port_open = 1;
    dtr_state = 1;              /* the driver's initialisation raises DTR */
    return 0;
}

static int16_t open_digi(const char *num)
{
    struct regs r;
    char id[5];
    uint16_t i;
    caller_info.com_port = (int16_t)((uint8_t)num[0] - 0x30);
    memset(&r, 0, sizeof r);
    r.ax = DIGI_ID << 8 | DIGI_ID_AL;
    r.dx = (uint16_t)caller_info.com_port;
    pc_int14(&r);
    for (i = 0; i < 4; i++) {
        uint8_t c = pc_peekb(r.es, (uint16_t)(r.bx + i));
        if (c == ' ' || c == 0) break;
        id[i] = (char)c;
    }
    id[i] = 0;
    if (!strstr(id, "DIGI")) return port_fail(door_err_no_driver);
    drv_call(DIGI_START << 8 | 0x01);
    drv_call(DIGI_DROP_INPUT << 8);
    port_config.digi_output_mark = (int16_t)drv_call(DIGI_OUTPUT_MARK << 8);
    port_config.digi_flag = 1;
    port_config.port_open = 1;
    dtr_state = 1;              /* a port handed over with a call on it has DTR up */
    return 0;
}

int16_t com_parse_port(const char *arg)
{
    char buf[21];               /* 19 characters, a NUL, and a NUL for an empty third field */
    char *second, *third;
    uint16_t i, colons = 0, base = 0, irq = 0;

    port_config.dsr_watch = 0;
    if (!arg) return 0;
    memset(buf, 0, sizeof buf);
    strncpy(buf, arg, 19);      /* 15 for PORT:AAAA:XX, and ",DSR" after them */
    for (i = 0; buf[i]; i++) buf[i] = (char)toupper((uint8_t)buf[i]);
    if (!strstr(buf, "PORT")) return 0;
    memcpy(port_arg_text, buf, sizeof port_arg_text - 1);

    for (i = 0; i < 12 && buf[i]; i++)
        if (buf[i] == ':') { buf[i] = 0; colons++; }
    if (colons != 2) return port_fail(door_err_port_syntax);

    second = buf + 5;
    third = second + strlen(second) + 1;
    if (strlen(second) > 4) second[4] = 0;

    if (second[0] == 'F') return open_fossil(third);
    if (second[0] == 'D') return open_digi(third);

    /* One to four hex digits: "3G8" is no address, and an empty field
     * would put the UART at 0, on the DMA controller. */
    if (!second[0]) return port_fail(door_err_port_syntax);
    for (i = 0; second[i]; i++) {
        uint8_t c = (uint8_t)second[i];
        if (!isdigit(c) && (c < 'A' || c > 'F')) return port_fail(door_err_port_syntax);
        base = (uint16_t)(base * 16 + (c > '9' ? c - 0x37 : c - 0x30));
    }
    /* One or two digits, a line a UART can use: 0 (the timer), 1 (the
     * keyboard) and 2 (the cascade) would put the handler on a vector the
     * PC needs.  ",DSR" after it: DSR falling ends the call. */
    for (i = 0; i < 2 && isdigit((uint8_t)third[i]); i++)
        irq = (uint16_t)(irq * 10 + third[i] - '0');
    if (i == 0 || irq < 3 || irq > 15) return port_fail(door_err_port_syntax);
    if (third[i] && strcmp(third + i, ",DSR") != 0) return port_fail(door_err_port_syntax);
    port_config.dsr_watch = third[i] != 0;
    port_config.uart_base = base;
    set_irq(irq);
    port_config.port_override = 1;
    caller_info.local_mode = 0;
    return 0;
}

/* MSR's inputs as loop mode wires MCR's outputs to them. */
static uint8_t looped(uint8_t mcr)
{
    return (uint8_t)(((mcr & UART_MCR_RTS) ? UART_MSR_CTS : 0) |
                     ((mcr & UART_MCR_DTR) ? UART_MSR_DSR : 0) |
                     ((mcr & UART_MCR_OUT1) ? UART_MSR_RI : 0) |
                     ((mcr & UART_MCR_OUT2) ? UART_MSR_DCD : 0));
}

/* Whether a UART answers at uart_base, found without a write that only
 * a UART would take harmlessly: the system board's devices below 100h
 * (DMA, PIC, timer, keyboard) are never one; the bits that read 0 on
 * every 8250-family UART are read first (an empty address reads FFh);
 * then the scratch register must keep two patterns or, on an 8250,
 * which has none, loop mode must wire MCR's outputs to MSR's inputs. */
static int16_t uart_present(void)
{
    uint16_t base = port_config.uart_base;
    uint8_t scr, mcr;
    int16_t found;

    if (base < 0x100)
        return 0;
    if (pc_inb((uint16_t)(base + UART_IIR)) & 0x30)     /* bits 5-4 are always clear */
        return 0;
    mcr = pc_inb((uint16_t)(base + UART_MCR));
    if (mcr & ~UART_MCR_MASK)
        return 0;
    pc_cli();
    scr = pc_inb((uint16_t)(base + UART_SCR));
    pc_outb((uint16_t)(base + UART_SCR), 0x55);
    found = pc_inb((uint16_t)(base + UART_SCR)) == 0x55;
    pc_outb((uint16_t)(base + UART_SCR), 0xAA);
    found = found && pc_inb((uint16_t)(base + UART_SCR)) == 0xAA;
    pc_outb((uint16_t)(base + UART_SCR), scr);
    if (!found) {                       /* two loop patterns, DTR kept as it was */
        uint8_t dtr = mcr & UART_MCR_DTR;
        uint8_t a = (uint8_t)(UART_MCR_LOOP | UART_MCR_OUT2 | UART_MCR_RTS | dtr);
        uint8_t b = (uint8_t)(UART_MCR_LOOP | UART_MCR_OUT1 | dtr);
        pc_outb((uint16_t)(base + UART_MCR), a);
        found = (pc_inb((uint16_t)(base + UART_MSR)) & 0xF0) == looped(a);
        pc_outb((uint16_t)(base + UART_MCR), b);
        found = found && (pc_inb((uint16_t)(base + UART_MSR)) & 0xF0) == looped(b);
        pc_outb((uint16_t)(base + UART_MCR), mcr);
        pc_inb((uint16_t)(base + UART_MSR));            /* the test's deltas read away */
    }
    pc_sti();
    return found;
}

/* The UART as the program before left it, read before anything else is
 * written: its LCR (a divisor latch left open is closed first, or IER's
 * writes would land in the divisor's high byte), IER, and whether its
 * FIFO was on. */
static int16_t uart_taken;

static void take_uart(void)
{
    struct port_settings *p = &port_config;
    uint16_t base = p->uart_base;
    if (uart_taken)
        return;
    uart_taken = 1;
    p->saved_uart_state[0] = pc_inb((uint16_t)(base + UART_LCR));
    if (p->saved_uart_state[0] & UART_LCR_DLAB)
        pc_outb((uint16_t)(base + UART_LCR), (uint8_t)(p->saved_uart_state[0] & ~UART_LCR_DLAB));
    p->saved_ier = pc_inb((uint16_t)(base + UART_IER));
    p->saved_fifo = pc_inb((uint16_t)(base + UART_IIR)) & UART_IIR_FIFO;
}

/* A remote call on the UART driver needs a UART where the port is: without
 * one nothing would ever reach the caller, so the start-up says so. */
int16_t com_check_port(int16_t com_number)
{
    const char *fix = "give the caller's port as PORT:AAAA:X or PORT:F:n";
    uint16_t base;

    if (driver_kind() != com_uart)
        return 0;
    if (port_config.port_override) {
        base = port_config.uart_base;
    } else if (com_number >= 1 && com_number <= 4) {
        base = com_bases[com_number - 1];
    } else {
        snprintf(door_port_problem, sizeof door_port_problem,
                 "No UART for COM%d: %s", com_number, fix);
        return door_err_no_uart;
    }
    port_config.uart_base = base;
    if (uart_present())
        return 0;
    if (port_config.port_override)
        snprintf(door_port_problem, sizeof door_port_problem,
                 "No UART at %Xh (%s): %s", base, port_arg_text, fix);
    else
        snprintf(door_port_problem, sizeof door_port_problem,
                 "No UART at %Xh (COM%d): %s", base, com_number, fix);
    return door_err_no_uart;
}

void com_set_defaults(int16_t com_number)
{
    if (!port_config.port_override) {
        if (com_number < 1 || com_number > 4) {
            port_config.port_open = 0;
            return;
        }
        port_config.uart_base = com_bases[com_number - 1];
        set_irq((com_number & 1) ? UART_COM1_IRQ : UART_COM2_IRQ);
    }
    if (!uart_present()) {              /* nothing would ever drain the queue */
        call_ending = 1;
        remote_off = 1;
        port_config.port_open = 0;
        return;
    }
    take_uart();
    com_dtr_high();
    if (com_carrier()) {
        port_config.port_open = 1;
    } else {
        call_ending = 1;
        remote_off = 1;
        port_config.port_open = 0;
        com_dtr_low();
    }
}

static uint16_t irq_line(void)
{
    uint8_t v = port_config.irq_vector;
    return (uint16_t)(v >= PIC_SLAVE_VECTOR ? v - PIC_SLAVE_VECTOR + 8 : v - PIC_MASTER_VECTOR);
}

/* Enabling the transmitter-empty interrupt with THR empty makes the UART
 * interrupt at once: no interrupt within two ticks means the IRQ named is
 * not the UART's, and the call would be a dead line. */
static int16_t irq_arrives(void)
{
    uint16_t base = port_config.uart_base, t0 = com_ticks(), seen = uart_irqs;
    pc_sti();
    pc_outb((uint16_t)(base + UART_IER), 0x00);
    pc_outb((uint16_t)(base + UART_IER), UART_IER_MASK);
    while (uart_irqs == seen && (uint16_t)(com_ticks() - t0) < 3)
        pc_idle();
    return uart_irqs != seen;
}

static void install_uart_irq(void)
{
    struct port_settings *p = &port_config;
    uint16_t base = p->uart_base;

    p->saved_irq = pc_get_vector(p->irq_vector);
    pc_set_vector(p->irq_vector, pc_make_vector(com_uart_irq));
    p->saved_uart_state[1] = pc_inb((uint16_t)(base + UART_MCR));
    p->saved_uart_state[2] = pc_inb(PIC_MASTER_DATA);
    if (p->irq_vector >= PIC_MASTER_VECTOR_END) p->saved_uart_state[3] = pc_inb(PIC_SLAVE_DATA);
    com_uart_arm();
    if (p->irq_vector >= PIC_MASTER_VECTOR_END) {
        pc_outb(PIC_SLAVE_DATA, (uint8_t)(pc_inb(PIC_SLAVE_DATA) & ~p->pic_mask_bit));
        pc_outb(PIC_MASTER_DATA, (uint8_t)(p->saved_uart_state[2] & ~CASCADE_BIT));
        pc_outb(PIC_SLAVE_CMD, PIC_OCW2_EOI);
    } else {
        pc_outb(PIC_MASTER_DATA, (uint8_t)(pc_inb(PIC_MASTER_DATA) & ~p->pic_mask_bit));
    }
    pc_outb(PIC_MASTER_CMD, PIC_OCW2_EOI);
}

static void disarm_uart(void);

int16_t com_open(int16_t com_number)
{
    struct port_settings *p = &port_config;

    if (!(caller_info.local_mode & 1) && driver_kind() == com_uart) {
        com_set_defaults(com_number);
        if (p->port_open & 1) {
            install_uart_irq();
            if (!irq_arrives()) {
                disarm_uart();
                pc_set_vector(p->irq_vector, p->saved_irq);
                p->port_open = 0;
                pc_sti();
                snprintf(door_port_problem, sizeof door_port_problem,
                         "No interrupt from the UART at %Xh on IRQ %u: check the IRQ",
                         p->uart_base, irq_line());
                return door_err_no_uart;
            }
        }
    }
    rx_held = 0;
    rx_lost = 0;
    tx_held = 0;
    tx_overflows = 0;
    cts_flow = 1;

    p->saved_08 = pc_get_vector(0x08);
    pc_set_vector(0x08, pc_make_vector(door_timer_hook));
    p->saved_10 = pc_get_vector(0x10);
    pc_set_vector(0x10, pc_make_vector(door_video_hook));
    p->saved_21 = pc_get_vector(0x21);
    pc_set_vector(0x21, pc_make_vector(door_dos_hook));
    p->saved_23 = pc_get_vector(0x23);
    pc_set_vector(0x23, pc_make_vector(door_break_hook));
    /* DOS raises 23h only at its own checks, and a key wait makes none
     * (BIOS calls): Ctrl-Break is taken where the keyboard reports it. */
    p->saved_1b = pc_get_vector(0x1B);
    pc_set_vector(0x1B, pc_make_vector(door_break_hook));
    p->hooks_installed = 1;
    return 0;
}

/* The UART, its speed and format, its interrupts and FIFO and the masks
 * as the start-up found them (IER before LCR, whose divisor latch may
 * have been left open); interrupts stay off.  Its vector is given back
 * last of all. */
static void disarm_uart(void)
{
    struct port_settings *p = &port_config;
    uint16_t base = p->uart_base;
    uint8_t mcr = p->saved_uart_state[1];

    uart_taken = 0;
    pc_cli();
    pc_outb((uint16_t)(base + UART_IER), 0x00);
    pc_inb((uint16_t)(base + UART_RBR));
    if (remote_off & 1) mcr &= UART_MCR_DTR | UART_MCR_OUT2;
    pc_outb((uint16_t)(base + UART_MCR), mcr);
    if (!p->saved_fifo) {               /* a FIFO it had on stays on */
        pc_outb((uint16_t)(base + UART_FCR), UART_FCR_ENABLE);
        pc_outb((uint16_t)(base + UART_FCR), 0x00);
    }
    pc_outb((uint16_t)(base + UART_IER), p->saved_ier);
    pc_outb((uint16_t)(base + UART_LCR), p->saved_uart_state[0]);
    if (p->irq_vector >= PIC_MASTER_VECTOR_END) {
        pc_outb(PIC_MASTER_DATA, (uint8_t)((pc_inb(PIC_MASTER_DATA) & ~CASCADE_BIT) |
                                           (p->saved_uart_state[2] & CASCADE_BIT)));
        pc_outb(PIC_SLAVE_DATA, (uint8_t)((pc_inb(PIC_SLAVE_DATA) & ~p->pic_mask_bit) |
                                          (p->saved_uart_state[3] & p->pic_mask_bit)));
    } else {
        pc_outb(PIC_MASTER_DATA, (uint8_t)((pc_inb(PIC_MASTER_DATA) & ~p->pic_mask_bit) |
                                (p->saved_uart_state[2] & p->pic_mask_bit)));
    }
}

/* Vectors go back in the reverse order of their setting, the UART's last
 * (it was set first), so that whatever one hook found is what stays. */
void com_close(void)
{
    struct port_settings *p = &port_config;
    int16_t irq_hooked = 0;

    if (!(caller_info.local_mode & 1) && (p->port_open & 1)) {
        switch (driver_kind()) {
        case com_fossil: drv_fossil_close(); break;
        case com_digiboard: drv_digi_close(); break;
        default:
            com_close_drain();
            disarm_uart();
            irq_hooked = 1;
            break;
        }
    }
    p->port_open = 0;
    pc_cli();
    if (p->hooks_installed) {
        pc_set_vector(0x1B, p->saved_1b);
        pc_set_vector(0x23, p->saved_23);
        pc_set_vector(0x21, p->saved_21);
        pc_set_vector(0x10, p->saved_10);
        pc_set_vector(0x08, p->saved_08);
    }
    if (irq_hooked)
        pc_set_vector(p->irq_vector, p->saved_irq);
    p->hooks_installed = 0;
    pc_sti();
    speaker_off();
}
