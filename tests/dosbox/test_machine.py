"""The dos machine in DOSBox: command line and exit code, hooks answering calls,
files, formatting and the screen against golden files, foreign-stack interrupt
entries (nested, and from a program run under our hooks), and the harness's
scripted keys."""
import os
import pathlib
import unittest

import dosbox

GOLDEN = pathlib.Path(os.environ.get("ELDERON_SRC", "../..")) / "tests" / "dosbox" / "golden"


class Machine(unittest.TestCase):
    def test_command_line_and_exit_code(self):
        r = dosbox.run("tests/HELLO.COM", "one  two\tthree", stdout=True)
        self.assertEqual(r.stdout, b"hello 3 args, first 'one'\r\n")
        self.assertEqual(r.rc, 3)

    def test_seam_matches_golden(self):
        r = dosbox.run("tests/SEAM.COM", stdout=True, files={"HIDDEN.DAT": b"x"})
        self.assertEqual(r.rc, 5)
        self.assertEqual(r.stdout, (GOLDEN / "seam.txt").read_bytes())
        self.assertEqual(r.rows[0], "abc", "the hooked teletype did not swallow '#'")
        self.assertFalse((r.dir / "SEAM.TMP").exists())

    def test_screen_matches_golden(self):
        r = dosbox.run("tests/SEAM.COM", "SCREEN")
        self.assertEqual((r.dir / "SCREEN.TXT").read_bytes(),
                         (GOLDEN / "seam_screen_out.txt").read_bytes())
        self.assertEqual(r.screen, (GOLDEN / "seam_screen.txt").read_bytes())

    def test_foreign_stack_entries_and_heap(self):
        hello = (dosbox._build() / "dos" / "tests" / "HELLO.COM").read_bytes()
        r = dosbox.run("tests/STACKS.COM", stdout=True, files={"HELLO.COM": hello})
        self.assertEqual(r.rc, 0, r.stdout)
        lines = [l for l in r.stdout.decode().splitlines() if not l.startswith("hello")]
        self.assertEqual(len(lines), 15, lines)
        for line in lines:
            self.assertTrue(line.endswith(" 1"), line)


class Breaks(unittest.TestCase):
    def test_dosbox_never_raises_23h(self):
        # DOSBox 0.74's DOS keeps no Ctrl-Break flag and looks for no Ctrl-C:
        # a program sees a Ctrl-Break only on int 1Bh (tests/e2e holds the sim
        # to what MS-DOS does instead).
        r = dosbox.run("tests/BREAKS.COM", stdout=True, timeout=60)
        self.assertEqual(r.rc, 0, r.log)
        lines = [l for l in r.stdout.split(b"\r\n") if l]
        self.assertEqual(len(lines), 8, r.stdout)
        for line in lines:
            self.assertIn(b": 0, key ", line)
        self.assertIn(b"BREAK OFF, break, status: 0, key gone", lines)


class Keys(unittest.TestCase):
    EXPECT = ["1e61", "3062", "2e63"]

    def test_served_keys_are_all_read_in_order(self):
        text = "abcdefghijklmnopqrstuvwxyz0123456789"
        r = dosbox.run("tests/KEYREAD.COM", stdout=True,
                       keys=[text, dosbox.pause(9), dosbox.F8, dosbox.ENTER, "\x1b"])
        got = r.stdout.decode().split()
        self.assertEqual(len(got), len(text) + 3)
        self.assertEqual(got[:3], self.EXPECT)
        self.assertEqual(got[-3:], ["4200", "1c0d", "011b"])

    def test_stuffed_keys(self):
        r = dosbox.run("tests/KEYREAD.COM", stdout=True, stuff=["abc", dosbox.F8, "\x1b"])
        self.assertEqual(r.stdout.decode().split(), self.EXPECT + ["4200", "011b"])


if __name__ == "__main__":
    unittest.main()
