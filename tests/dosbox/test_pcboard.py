"""ELDERON.EXE in DOSBox started from PCBoard files of both layouts and from
a few real BBS drop files: a local visit left at once with G, then the drop
file on disk as the end of the call wrote it back."""
import os
import threading
import time
import unittest

import dosbox

SRC = os.environ.get("ELDERON_SRC", os.path.join(os.path.dirname(__file__), "..", ".."))
DROP = os.path.join(SRC, "tests", "fixtures", "drop")
REAL = os.path.join(SRC, "..", "shared", "fixtures", "real-dropfiles")
INFO = b"1\r\n3\r\n\r\n\r\n\r\nDana\r\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def hhmm(minutes_from_now=0):
    t = time.localtime(time.time() + 60 * minutes_from_now)
    return ("%02d:%02d" % (t.tm_hour, t.tm_min)).encode()


def visit(name, data, serial=None):
    """Runs a visit from the drop file name holding data; returns the run."""
    r = dosbox.start("ELDERON.EXE", "%s 1" % name, files={"INFO.1": INFO, name: data},
                     keys=["G"], serial=serial, timeout=120)
    if serial:
        def absorb():
            try:
                conn = r.accept(60)
                while conn.recv(4096):
                    pass
                conn.close()
            except OSError:
                pass
        threading.Thread(target=absorb, daemon=True).start()
    return r.wait()


class Layouts(unittest.TestCase):
    def test_newer_layout_writes_minutes_left_and_keeps_the_rest(self):
        before = bytearray(read(os.path.join(DROP, "pcb_local", "PCBOARD.SYS")))
        r = visit("PCBOARD.SYS", bytes(before))
        self.assertEqual(r.rc, 0, r.log)
        after = (r.dir / "PCBOARD.SYS").read_bytes()
        self.assertEqual(len(after), len(before))
        self.assertIn(int.from_bytes(after[109:111], "little"), (39, 40))   # 40 granted
        before[109:111] = after[109:111]
        self.assertEqual(after, bytes(before))                  # credit -3 at 78 as it was
        self.assertTrue(r.rows[23].startswith("3 (Local) JOHN DOE"), r.rows[23])
        self.assertNotIn("Sec=", r.rows[24])
        self.assertIn("(A)(P)", r.rows[24])

    def test_older_layout_keeps_every_byte(self):
        before = bytearray(read(os.path.join(DROP, "pcb_oldlocal", "PCBOARD.SYS")))
        before[84:89] = hhmm()                  # logged on now: 30 minutes to go
        r = visit("PCBOARD.SYS", bytes(before))
        self.assertEqual(r.rc, 0, r.log)
        self.assertEqual((r.dir / "PCBOARD.SYS").read_bytes(), bytes(before))
        self.assertTrue(r.rows[23].startswith("      (Local) SYSOP"), r.rows[23])
        self.assertIn("Back to Town", "\n".join(r.rows))

    def test_event_that_may_not_slide_cuts_the_minutes(self):
        before = bytearray(read(os.path.join(DROP, "pcb_event", "PCBOARD.SYS")))
        before[112:117] = hhmm(10)              # 30 granted, the event in 10 minutes
        r = visit("PCBOARD.SYS", bytes(before))
        self.assertEqual(r.rc, 0, r.log)
        after = (r.dir / "PCBOARD.SYS").read_bytes()
        self.assertIn(int.from_bytes(after[109:111], "little"), (9, 10, 11))


class RealFiles(unittest.TestCase):
    CASES = [
        # path, lines 24 and 25 of the status line begin with
        ("synchronet-3.22a/dos-door-dosemu/PCBOARD.SYS", "2 (TelneE) Dana Example"),
        ("wwiv-5.x/linux/pcboard.sys", "0 (3840E) DANA"),
        # the node line ends with a bare LF, which the node text keeps
        ("x84/node1/CALLINFO.BBS", "1\n  (Local) dana - 600"),
        ("maximus-ng/node01-unix/Dorinfo1.Def", "1 (Local)"),
        ("enigma-bbs/node1/DORINFO1.DEF", "1 (57600) dana dana - Springfield, OR"),
    ]

    def test_real_drop_files(self):
        for rel, line24 in self.CASES:
            with self.subTest(rel=rel):
                before = read(os.path.join(REAL, rel))
                name = os.path.basename(rel).upper()
                r = visit(name, before, serial="nullmodem")
                self.assertEqual(r.rc, 0, r.log)
                after = (r.dir / name).read_bytes()
                if name.startswith("PCBOARD"):
                    self.assertEqual(len(after), len(before))
                    self.assertEqual(after[9:109], before[9:109])
                else:
                    self.assertEqual(after, before)
                status = "\n".join(r.rows[23:25])
                self.assertTrue(status.startswith(line24), status)


if __name__ == "__main__":
    unittest.main()
