"""The sim build, ended with F8 at the first menu, leaves the local screen
that DOSBox left (the golden file): the status lines, the colours and the
scrolling of the window above them."""
import os
import subprocess
import unittest

import doorscreen
import lordvisit as lv


class DoorScreen(unittest.TestCase):
    def test_f8_at_the_first_menu(self):
        # with the machine's console driver, and on a console without one
        # (as under dosemu2), where the colours are the BIOS's alone
        for driver in ("", "none"):
            with self.subTest(PC_ANSI=driver):
                d = lv.lord_dir(self)
                dump = os.path.join(d, "screen.dump")
                env = dict(os.environ, PC_SCREEN=dump, PC_ANSI=driver)
                p = subprocess.run([lv.SIM_ELDERON, "DOOR.SYS", "1"], cwd=d, env=env,
                                   input=b"\x1b[19~", stdout=subprocess.PIPE, timeout=60)
                self.assertEqual(p.returncode, 0)
                with open(dump, "rb") as f:
                    got = f.read()
                self.assertEqual(doorscreen.masked(got).decode("latin-1"),
                                 doorscreen.golden().decode("latin-1"))
                self.assertEqual(b"\x1b" in p.stdout, not driver, "escape codes reach a driver only")

if __name__ == "__main__":
    unittest.main()
