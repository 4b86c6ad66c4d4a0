"""ELDCFG.EXE in dosemu2: the menu sessions of the DOSBox tests, checked
against the files they leave and the DOSBox golden output, and the screen
at the end, which without an ANSI driver is drawn by the BIOS and must be
the DOSBox one, colours included."""
import os
import pathlib
import sys
import unittest

import dosemu

SRC = pathlib.Path(os.environ.get("ELDERON_SRC", pathlib.Path(__file__).resolve().parents[2]))
sys.path.insert(0, str(SRC / "tests" / "eldcfg"))
import sessions  # noqa: E402

GOLDEN = SRC / "tests" / "eldcfg" / "golden"


@dosemu.skip_unless_available
class Eldcfg(unittest.TestCase):
    def test_sessions(self):
        for name, (before, keys, after, golden) in sessions.SESSIONS.items():
            with self.subTest(name):
                r = dosemu.run("ELDCFG.EXE", files=before, keys=list(keys), stdout=True,
                               timeout=120)
                self.assertEqual(r.rc, 0, r.log)
                for fname, want in after.items():
                    self.assertEqual(r.file(fname), want, fname)
                self.assertIsNone(r.file("3RDPARTY.$$$"))
                self.assertIsNone(r.file("ELDERON.$$$"))
                self.assertEqual(r.stdout, (GOLDEN / golden).read_bytes(), golden)

    def test_screen_without_a_console_driver(self):
        r = dosemu.run("ELDCFG.EXE", keys=list(sessions.SCREEN_KEYS), timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        self.assertEqual(r.rows[0], "Thanks for using Elderon!!!")
        self.assertEqual(r.screen, (GOLDEN / sessions.SCREEN_GOLDEN).read_bytes())


if __name__ == "__main__":
    unittest.main()
