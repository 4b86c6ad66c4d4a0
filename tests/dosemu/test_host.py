"""LORDHOST.EXE in dosemu2 with a caller on COM1: the DOSBox tests' cases
(the module started from 3RDPARTY.DAT through DOS exec as LORD does, its
gift paid into the roster when it returns; a chain-file entry), each run
here, with no escape code left on the sysop's screen."""
import importlib.util
import os
import unittest

import callerline
import dosemu

SRC = os.environ.get("ELDERON_SRC", "../..")
_spec = importlib.util.spec_from_file_location(
    "dosbox_host", os.path.join(SRC, "tests", "dosbox", "test_host.py"))
th = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(th)


@dosemu.skip_unless_available
class HostStartsTheModule(th.HostStartsTheModule):
    def start(self, files):
        r = dosemu.start("LORDHOST.EXE", "DOOR.SYS 1", fixture=th.lv.FIXTURE, serial="pty",
                         files=files, timeout=150)
        self.addCleanup(lambda: self.assertNotIn("\x1b", "\n".join(r.rows or [])))
        return r, callerline.Line(r.accept())


if __name__ == "__main__":
    unittest.main()
