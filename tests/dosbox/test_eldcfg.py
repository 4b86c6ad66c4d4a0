"""ELDCFG.EXE in DOSBox: menu sessions checked against the files they leave,
and what DOSBox showed kept as golden files for the sim build
(ELDERON_RECORD=1 writes them anew)."""
import os
import pathlib
import unittest

import cfgsessions as sessions
import dosbox

SRC = pathlib.Path(os.environ.get("ELDERON_SRC", pathlib.Path(__file__).resolve().parents[2]))

GOLDEN = SRC / "tests" / "eldcfg" / "golden"


def check_golden(test, name, data):
    path = GOLDEN / name
    if os.environ.get("ELDERON_RECORD"):
        path.write_bytes(data)
    test.assertEqual(data, path.read_bytes(), name)


class Eldcfg(unittest.TestCase):
    machine = dosbox       # or dosemu, whose tests run these cases too

    def test_sessions(self):
        for name, (before, keys, after, golden) in sessions.SESSIONS.items():
            with self.subTest(name):
                r = self.machine.run("ELDCFG.EXE", files=before, keys=list(keys), stdout=True,
                                     timeout=120)
                self.assertEqual(r.rc, 0, r.log)
                for fname, want in after.items():
                    self.assertEqual(r.file(fname), want, fname)
                self.assertIsNone(r.file("3RDPARTY.$$$"))
                self.assertIsNone(r.file("ELDERON.$$$"))
                check_golden(self, golden, r.stdout)

    def test_screen_at_the_end(self):
        # drawn through the BIOS: DOSBox's console driver does not answer
        # ANSI.SYS's installation check, and dosemu2's FreeDOS has none
        r = self.machine.run("ELDCFG.EXE", keys=list(sessions.SCREEN_KEYS), timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        self.assertEqual(r.rows[0], "Thanks for using Elderon!!!")
        check_golden(self, sessions.SCREEN_GOLDEN, r.screen)


if __name__ == "__main__":
    unittest.main()
