/* system_state.ld -- gathers the writable globals (initialised and zeroed)
 * of every program's system library (NAME_sys) into one range of every
 * unit-test binary, between __system_state_start and __system_state_end, so
 * that unit_main.cc can put them back to their start values before each
 * test.  Read-only data stays where it is; the sim machine resets itself
 * (sim_reset). */
SECTIONS
{
  .system_state : {
    __system_state_start = .;
    *_sys.a:*(.data .data.rel .data.rel.local .bss)
    __system_state_end = .;
  }
}
INSERT AFTER .data;
