/* main.cc -- the program entry on the sim machine. */
#include <stdlib.h>
#include "pc/sim/sim.h"

/* The machine's shut-down is registered first, so it runs after every
 * exit handler of the program, whether it returns or calls exit().  A
 * node started before its caller waits for the call before it has a
 * machine. */
int main(int argc, char **argv)
{
    sim_wait_call();
    sim_reset();
    sim_attach_host();
    exit(pc_main(argc, argv));
}
