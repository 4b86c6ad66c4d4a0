/* uart_regs.h -- the 8250/16450/16550A's registers and bits, as the datasheets name them. */
#ifndef PC_UART_REGS_H
#define PC_UART_REGS_H

/* Base addresses of COM1..COM4 and the lines they interrupt on */
#define UART_COM1_BASE 0x3F8
#define UART_COM2_BASE 0x2F8
#define UART_COM3_BASE 0x3E8
#define UART_COM4_BASE 0x2E8
#define UART_PORTS     8        /* registers from the base on */
#define UART_COM1_IRQ  4        /* COM3 shares it */
#define UART_COM2_IRQ  3        /* COM4 shares it */

/* The rate with divisor 1: the 1.8432 MHz crystal over 16 */
#define UART_BASE_BPS 115200u

/* Register offsets from the base */
#define UART_RBR 0              /* receive buffer (read) */
#define UART_THR 0              /* transmit holding register (write) */
#define UART_DLL 0              /* divisor latch, low byte (with LCR_DLAB) */
#define UART_IER 1              /* interrupt enable */
#define UART_DLM 1              /* divisor latch, high byte (with LCR_DLAB) */
#define UART_IIR 2              /* interrupt identification (read) */
#define UART_FCR 2              /* FIFO control (write, 16550A) */
#define UART_LCR 3              /* line control */
#define UART_MCR 4              /* modem control */
#define UART_LSR 5              /* line status */
#define UART_MSR 6              /* modem status */
#define UART_SCR 7              /* scratch (not on the 8250) */

/* IER */
#define UART_IER_RDI  0x01      /* received data available */
#define UART_IER_THRI 0x02      /* transmit holding register empty */
#define UART_IER_RLSI 0x04      /* receiver line status */
#define UART_IER_MSI  0x08      /* modem status */
#define UART_IER_MASK 0x0F      /* the bits a UART keeps */

/* IIR: bit 0 clear means a cause is pending, bits 3-1 name it */
#define UART_IIR_NO_INT  0x01
#define UART_IIR_ID      0x0E
#define UART_IIR_MSI     0x00   /* modem status changed */
#define UART_IIR_THRI    0x02   /* transmit holding register empty */
#define UART_IIR_RDI     0x04   /* received data at the trigger level */
#define UART_IIR_RLSI    0x06   /* receiver line status: an error or a BREAK */
#define UART_IIR_TIMEOUT 0x0C   /* 16550A: bytes wait in the FIFO, none came for 4 characters */
#define UART_IIR_FIFO    0xC0   /* bits 7-6: both set, the FIFO is on (a 16550A) */
#define UART_IIR_FIFO_NO_A 0x80 /* bit 7 alone: a 16550 that is no A, without a working FIFO */

/* FCR */
#define UART_FCR_ENABLE     0x01
#define UART_FCR_CLEAR_RCVR 0x02
#define UART_FCR_CLEAR_XMIT 0x04
#define UART_FCR_TRIGGER    0xC0        /* receive trigger level: */
#define UART_FCR_TRIGGER_1  0x00
#define UART_FCR_TRIGGER_4  0x40
#define UART_FCR_TRIGGER_8  0x80
#define UART_FCR_TRIGGER_14 0xC0

/* LCR */
#define UART_LCR_WLEN   0x03    /* word length, less 5: */
#define UART_LCR_WLEN5  0x00
#define UART_LCR_WLEN8  0x03
#define UART_LCR_STOP   0x04    /* 2 stop bits (1.5 with 5 data bits) */
#define UART_LCR_PARITY 0x08    /* a parity bit */
#define UART_LCR_SBC    0x40    /* set break: the line held at space */
#define UART_LCR_DLAB   0x80    /* offsets 0 and 1 are the divisor latch */

/* MCR */
#define UART_MCR_DTR  0x01
#define UART_MCR_RTS  0x02
#define UART_MCR_OUT1 0x04
#define UART_MCR_OUT2 0x08      /* gates the interrupt line onto the bus on a PC */
#define UART_MCR_LOOP 0x10      /* loopback: the outputs feed the modem inputs */
#define UART_MCR_MASK 0x1F      /* the bits a UART keeps */

/* LSR */
#define UART_LSR_DR    0x01     /* data ready */
#define UART_LSR_OE    0x02     /* overrun: a byte was lost */
#define UART_LSR_PE    0x04     /* parity error */
#define UART_LSR_FE    0x08     /* framing error: no stop bit */
#define UART_LSR_BI    0x10     /* break: the line held at space for a whole character */
#define UART_LSR_THRE  0x20     /* transmit holding register empty */
#define UART_LSR_TEMT  0x40     /* holding and shift register both empty */
#define UART_LSR_FIFOE 0x80     /* 16550A: an error somewhere in the receive FIFO */
#define UART_LSR_BYTE_ERRS (UART_LSR_PE | UART_LSR_FE | UART_LSR_BI)   /* the byte at the top's */

/* MSR: the deltas are set by a change and cleared by reading */
#define UART_MSR_DCTS 0x01
#define UART_MSR_DDSR 0x02
#define UART_MSR_TERI 0x04      /* trailing edge of ring */
#define UART_MSR_DDCD 0x08
#define UART_MSR_CTS  0x10
#define UART_MSR_DSR  0x20
#define UART_MSR_RI   0x40
#define UART_MSR_DCD  0x80

#endif
