/* vectors.cc -- the interrupt vector table and handler slots. */
#include "pc/dos/dos.h"

// Slot i belongs to the thunk at dos_thunks + i * 8. A handler already registered gets its old
// slot back; with all slots taken, pc_make_vector returns 0.
pc_handler dos_handlers[8];

pc_vector pc_make_vector(pc_handler h)
{
    for (int i = 0; i < 8; i++)
        if (!dos_handlers[i] || dos_handlers[i] == h) {
            dos_handlers[i] = h;
            return (pc_vector)dos_cs() << 16 | (uint16_t)((uintptr_t)dos_thunks + i * 8);
        }
    return 0;
}

void pc_int(uint8_t n, struct regs *r)
{
    // Entries are four bytes, offset first: 21h lies at 0:84h.
    pc_vector v = (pc_vector)dos_peekw(0, n * 4 + 2) << 16 | dos_peekw(0, n * 4);
    pc_chain(v, r);
}
