"""A whole local visit of ELDERON.EXE in DOSBox: the judgement's files byte
for byte against what the screen says was drawn, the exit code, and the
status line.  DOSBox keeps the host's time, so either verdict may come.
And two nodes on one LORD directory, one judged while the other's caller
reads the house's menu."""
import time
import unittest

import callerline
import dosbox
import lordvisit as lv


def now_seconds():
    t = time.localtime()
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec


class Visit(unittest.TestCase):
    machine = dosbox       # or dosemu, whose tests run these cases too

    def test_scripted_visit(self):
        start = now_seconds()
        r = self.machine.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, keys=["CW   "],
                       timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        screen = "\n".join(r.rows)
        self.assertNotIn("\x1b", screen, "no escape code shows, whatever console driver there is")
        obj, worthy = lv.outcome(screen)
        self.assertIsNotNone(obj, screen)
        self.assertIn("Back to Town", screen)
        self.assertIn("Sysop Tester", r.rows[23])
        self.assertTrue(r.rows[24].endswith("Elderon"), r.rows[24])

        if worthy:
            self.assertIn("You GAIN 10,000 Experiance!", screen)
        lv.check_judgement_files(self, str(r.dir), obj, worthy, start, time.localtime().tm_mday)


class TwoNodes(unittest.TestCase):
    machine = dosbox
    wiring = "nullmodem"    # the caller's line on this machine

    def test_a_record_saved_meanwhile_on_another_node_is_kept(self):
        # Node 1's caller enters the house first, which finds no record; node
        # 2 is judged while that caller reads the menu; node 1's record then
        # goes after node 2's, found again at the moment of writing.
        lord = lv.lord_dir(self, {"INFO.2": b"2\r\n3\r\n0\r\n0\r\n0\r\nVioleta\r\n"})
        first = self.machine.start("ELDERON.EXE", "C:\\DOOR.SYS 1", lord=lord, timeout=120,
                                   files={"DOOR.SYS": lv.door_sys()}, serial=self.wiring)
        line = callerline.Line(first.accept())
        line.type(b"C", b"Your choice")
        self.assertTrue(line.read_until(b"Speaking to the Elderon"), line.got[-300:])
        self.assertEqual(lv.read(lord, "ELDERON.DAT"), b"", "made at the house's door")
        second = self.machine.run("ELDERON.EXE", "DOOR.SYS 2", lord=lord, timeout=120, keys=["CW   "])
        self.assertEqual(second.rc, 0, second.log)
        self.assertEqual(lv.read(lord, "ELDERON.DAT"), lv.ledger_record("Violeta", 2, time.localtime().tm_mday))
        line.type(b"W", b"Speaking to the Elderon")
        while line.read_until(b"<MoRE>", timeout=60):     # the line's end ends the wait
            line.type(b" ", b"<MoRE>")
        line.rest(timeout=30)
        first.wait()
        self.assertEqual(first.rc, 0, first.log)
        day = time.localtime().tm_mday
        self.assertEqual(lv.read(lord, "ELDERON.DAT"),
                         lv.ledger_record("Violeta", 2, day) + lv.ledger_record("Barak", 1, day))


if __name__ == "__main__":
    unittest.main()
