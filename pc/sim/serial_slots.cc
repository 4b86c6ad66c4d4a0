/* serial_slots.cc -- where the serial devices plug into the machine: UARTs, lines, int 14h stand-ins. */
#include <stdio.h>
#include <stdlib.h>
#include "pc/sim/machine.h"
#include "pc/sim/uart.h"

void sim_serial_reset(void)
{
    uart_reset();
    int14_reset();
}

/* PC_COM1..PC_COM4 and PC_INT14; a wiring that cannot be made ends the
 * machine before the program starts. */
void sim_serial_attach(void)
{
    char name[8];
    for (int n = 1; n <= 4; n++) {
        snprintf(name, sizeof name, "PC_COM%d", n);
        const char *wiring = getenv(name);
        if (wiring && uart_wire(n, wiring) != 0) {
            fprintf(stderr, "%s=%s: the line cannot be wired\n", name, wiring);
            exit(3);
        }
    }
    const char *drv = getenv("PC_INT14");
    if (drv && int14_attach(drv) != 0) {
        fprintf(stderr, "PC_INT14=%s: no such driver or no line on that port\n", drv);
        exit(3);
    }
}

void sim_serial_shutdown(void)
{
    uart_shutdown();
}
