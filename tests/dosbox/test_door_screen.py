"""ELDERON.EXE under DOSBox, ended with F8 at the first menu: the local
screen, characters and attributes, is the golden one (the sim build is held
to the same file by tests/e2e/test_door_screen.py)."""
import unittest

import dosbox
import doorscreen
import lordvisit as lv


class DoorScreen(unittest.TestCase):
    machine = dosbox       # or dosemu, whose tests run this case too

    def test_f8_at_the_first_menu(self):
        r = self.machine.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                             keys=[self.machine.pause(30), doorscreen.F8], timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        self.assertEqual(doorscreen.masked(r.screen).decode("latin-1"),
                         doorscreen.golden().decode("latin-1"))


if __name__ == "__main__":
    unittest.main()
