"""ELDCFG.EXE in dosemu2: the DOSBox tests' menu sessions, checked against the
files they leave and the golden output, and the screen at the end, which
FreeDOS's console (no ANSI driver) gets from the BIOS, the DOSBox picture."""
import unittest

import dosemu

de = dosemu.dosbox_tests("test_eldcfg")


@dosemu.skip_unless_available
class Eldcfg(de.Eldcfg):
    machine = dosemu


if __name__ == "__main__":
    unittest.main()
