/* serial_slots.cc -- where the serial devices plug into the machine: UARTs, lines, int 14h stand-ins. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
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

/* The BBS's handle to its caller wires the port, as PC_COMn=fd:N would;
 * a wiring the sysop gave stands, and a program on another's machine
 * finds its lines wired there. */
int16_t pc_com_inherit(uint8_t com, int16_t handle, uint8_t telnet)
{
    char name[8], wiring[32];
    struct stat st;
    snprintf(name, sizeof name, "PC_COM%u", com);
    const char *set = getenv(name);
    if ((set && *set) || remote_level)
        return 0;
    if (handle < 0 || fstat(handle, &st) != 0 ||
        !(S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || isatty(handle)))
        return 1;
    snprintf(wiring, sizeof wiring, "%sfd:%d", telnet ? "telnet:" : "", handle);
    setenv(name, wiring, 1);    /* what the keyboard and a program run later go by */
    if (line_reads_stdin(wiring))
        term_line_takes_stdin();    /* before the line makes a terminal raw */
    if (uart_wire(com, wiring) != 0) {
        unsetenv(name);
        return 1;
    }
    return 0;
}

void sim_serial_shutdown(void)
{
    uart_shutdown();
}
