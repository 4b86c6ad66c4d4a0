"""ELDERON.EXE's start-up on the real machine: no argument, and a drop file without a node."""
import unittest

import dosbox

# A local call: port COM0, 52 lines.
DOOR_SYS = ["COM0:", "0", "8", "1", "19200", "Y", "N", "N", "N", "Sam Sysop", "Town",
            "555", "555", "", "100", "5", "01/01/24", "3600", "60", "GR", "25", "N",
            "", "", "12/31/99", "1", "Z", "0", "0", "0", "0", "01/01/70", "", "", "Sam",
            "Sam", "00:00", "N", "Y", "Y", "7", "0"] + [""] * 10


class Startup(unittest.TestCase):
    def test_no_argument_ends_at_once_and_shows_nothing(self):
        r = dosbox.run("ELDERON.EXE", stdout=True)
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.stdout, b"")
        self.assertEqual([row for row in r.rows if row], [])

    def test_drop_file_without_node_has_no_player_file(self):
        door = "\r\n".join(DOOR_SYS).encode() + b"\r\n"
        r = dosbox.run("ELDERON.EXE", "DOOR.SYS", files={"DOOR.SYS": door}, stdout=True)
        self.assertEqual(r.rc, 1, r.stdout)
        self.assertIn(b"INFO.<NODE> Files Doesn't Exist!", r.stdout)


if __name__ == "__main__":
    unittest.main()
