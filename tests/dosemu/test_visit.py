"""ELDERON.EXE in dosemu2, at the local console: a whole visit, the local
screen (FreeDOS under dosemu2 has no ANSI driver, yet it is the DOSBox
golden one, colours included, with no escape code on it), and two nodes on
one LORD directory, whose shared files dosemu2's redirector holds as DOS
sharing modes say, between two dosemu2 processes too."""
import os
import shutil
import sys
import tempfile
import time
import unittest

import doorscreen
import dosemu

sys.path.insert(0, os.path.join(os.environ.get("ELDERON_SRC", "../.."), "tests", "e2e"))
import lordvisit as lv  # noqa: E402

sys.path.insert(0, os.path.join(os.environ.get("ELDERON_SRC", "../.."), "tests", "dosbox"))
import test_remote as tr  # noqa: E402  (the DOSBox caller's helpers)
import callerline  # noqa: E402


def now_seconds():
    t = time.localtime()
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec


def lord_dir(test):
    lord = tempfile.mkdtemp(prefix="lord-")
    test.addCleanup(shutil.rmtree, lord, True)
    for name in os.listdir(lv.FIXTURE):
        shutil.copy(os.path.join(lv.FIXTURE, name), lord)
    return lord


def no_codes(test, rows):
    test.assertFalse([r for r in rows if "\x1b" in r], "escape codes on the screen:\n" + "\n".join(rows))


@dosemu.skip_unless_available
class Visit(unittest.TestCase):
    def test_scripted_visit(self):
        start = now_seconds()
        r = dosemu.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, keys=["CW   "],
                       timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        screen = "\n".join(r.rows)
        no_codes(self, r.rows)
        obj, worthy = lv.outcome(screen)
        self.assertIsNotNone(obj, screen)
        self.assertIn("Back to Town", screen)
        self.assertIn("Sysop Tester", r.rows[23])
        self.assertTrue(r.rows[24].endswith("Elderon"), r.rows[24])
        if worthy:
            self.assertIn("You GAIN 10,000 Experiance!", screen)
        lv.check_judgement_files(self, str(r.dir), obj, worthy, start, time.localtime().tm_mday)

    def test_f8_at_the_first_menu_leaves_the_golden_screen(self):
        r = dosemu.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                       keys=[dosemu.pause(30), doorscreen.F8], timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        self.assertEqual(doorscreen.masked(r.screen).decode("latin-1"),
                         doorscreen.golden().decode("latin-1"))


@dosemu.skip_unless_available
class TwoNodes(unittest.TestCase):
    def test_a_record_saved_meanwhile_on_another_node_is_kept(self):
        # As in DOSBox: node 1 enters the house first and finds no record;
        # node 2 is judged while node 1's player reads the menu; node 1's
        # record then goes after node 2's, found again at the moment of writing.
        lord = lord_dir(self)
        with open(os.path.join(lord, "INFO.2"), "wb") as f:
            f.write(b"2\r\n3\r\n0\r\n0\r\n0\r\nVioleta\r\n")
        first = dosemu.start("ELDERON.EXE", "DOOR.SYS 1", lord=lord, timeout=120,
                             keys=["C", dosemu.pause(180), "W   "])
        for _ in range(100):                    # node 1 is at the house's menu
            if lv.read(lord, "ELDERON.DAT") is not None:
                break
            time.sleep(0.1)
        second = dosemu.run("ELDERON.EXE", "DOOR.SYS 2", lord=lord, timeout=120, keys=["CW   "])
        self.assertEqual(second.rc, 0, second.log)
        day = time.localtime().tm_mday
        self.assertEqual(lv.read(lord, "ELDERON.DAT"), lv.ledger_record("Violeta", 2, day))
        first.wait()
        self.assertEqual(first.rc, 0, first.log)
        self.assertEqual(lv.read(lord, "ELDERON.DAT"),
                         lv.ledger_record("Violeta", 2, day) + lv.ledger_record("Barak", 1, day))

    def test_a_file_held_on_another_node_makes_the_write_wait_for_it(self):
        # A caller at the pause before the verdict; another dosemu2 holds
        # ELDERON.DAT with all sharing denied for 1.5 s; the key that leads
        # to the record's write comes once it is held: the verdict waits for
        # the other node, and the record goes in whole after it.
        lord = lord_dir(self)
        door = os.path.join(lord, "DOOR.SYS")
        with open(door, "wb") as f:
            f.write(tr.door_sys())
        r = dosemu.start("ELDERON.EXE", "DOOR.SYS 1", lord=lord, serial="pty", timeout=120)
        line = callerline.Line(r.accept())
        line.type(b"C", b"Your choice")
        line.type(b"W", b"Speaking to the Elderon")
        self.assertTrue(line.read_until(b"<MoRE>"), line.got[-300:])
        self.assertEqual(lv.read(lord, "ELDERON.DAT"), b"", "made at the house's door")
        holder = dosemu.start("tools/HOLD.COM", "ELDERON.DAT 1500", lord=lord, stdout=True,
                              screen=False, timeout=60)
        out = holder.dir / "_OUT.TXT"
        end = time.monotonic() + 30
        while time.monotonic() < end and b"held" not in (holder.file("_OUT.TXT") or b""):
            time.sleep(0.02)
        self.assertIn(b"held", holder.file("_OUT.TXT") or b"", out)
        held = time.monotonic()
        line.type(b" ", b"<MoRE>")
        self.assertTrue(line.read_until(b"Ahhh.. my"), line.got[-300:])
        waited = time.monotonic() - held
        while line.read_until(b"<MoRE>", timeout=30):
            line.type(b" ", b"<MoRE>")
        line.rest(timeout=30)
        r.wait()
        self.assertEqual(holder.wait().rc, 0, holder.log)
        self.assertEqual(r.rc, 0, r.log)
        self.assertGreater(waited, 1.0, "the verdict came while the other node held the file")
        self.assertNotIn("Unable to write", "\n".join(r.rows))
        self.assertEqual(lv.read(lord, "ELDERON.DAT"),
                         lv.ledger_record("Barak", 1, time.localtime().tm_mday))


if __name__ == "__main__":
    unittest.main()
