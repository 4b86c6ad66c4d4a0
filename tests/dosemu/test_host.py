"""LORDHOST.EXE in dosemu2 with a caller on COM1: the DOSBox tests' cases
(the module started from 3RDPARTY.DAT through DOS exec as LORD does, its
gift paid into the roster when it returns; a chain-file entry), each run
here, with no escape code left on the sysop's screen."""
import unittest

import callerline
import dosemu

th = dosemu.dosbox_tests("test_host")


@dosemu.skip_unless_available
class HostStartsTheModule(th.HostStartsTheModule):
    def start(self, files):
        r = dosemu.start("LORDHOST.EXE", "DOOR.SYS 1", fixture=th.lv.FIXTURE, serial="pty",
                         files=files, timeout=150)
        self.addCleanup(lambda: self.assertNotIn("\x1b", "\n".join(r.rows or [])))
        return r, callerline.Line(r.accept())


if __name__ == "__main__":
    unittest.main()
