"""ELDERON.EXE in DOSBox started from PCBoard files of both layouts and from
real BBS drop files: a visit left at once with G, the status line, the
caller on COM1 and the drop file on disk as the end of the call wrote it
back; a port with no UART behind it is a start-up message."""
import os
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

import dosbox
import realvisits

SRC = os.environ.get("ELDERON_SRC", os.path.join(os.path.dirname(__file__), "..", ".."))
DROP = os.path.join(SRC, "tests", "fixtures", "drop")
REAL = realvisits.REAL
INFO = b"1\r\n3\r\n\r\n\r\n\r\nDana\r\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def hhmm(minutes_from_now=0):
    t = time.localtime(time.time() + 60 * minutes_from_now)
    return ("%02d:%02d" % (t.tm_hour, t.tm_min)).encode()


def visit(name, data, serial=None, got=None):
    """Runs a visit from the drop file name holding data; returns the run.
    With serial, what the caller on COM1 received goes into the list got."""
    r = dosbox.start("ELDERON.EXE", "%s 1" % name, files={"INFO.1": INFO, name: data},
                     keys=["G"], serial=serial, stdout=True, timeout=120)
    done = threading.Event()
    if serial:
        def absorb():
            try:
                conn = r.accept(60)
                while True:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    if got is not None:
                        got.append(chunk)
                conn.close()
            except OSError:
                pass
            done.set()
        threading.Thread(target=absorb, daemon=True).start()
    r = r.wait()
    if serial:
        done.wait(10)
    return r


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
    """The visits of realvisits.VISITS as DOSBox gives them: its COM1 is the
    caller's nullmodem line; it has no UART on COM2 here, so a file naming
    COM2 gives that port's start-up message."""

    def test_pcboard_file_cut_short_says_so(self):
        # the older layout for want of a colon at 114: a remote call on COM1,
        # where this DOSBox has no UART
        data = read(os.path.join(REAL, "synchronet-3.22a", "dos-door-dosemu", "PCBOARD.SYS"))[:60]
        r = visit("PCBOARD.SYS", data)
        self.assertEqual(r.rc, 1, r.log)
        self.assertEqual(r.stdout, b"No UART at 3F8h (COM1): give the caller's port as PORT:AAAA:X or PORT:F:n\r\n")
        self.assertEqual((r.dir / "PCBOARD.SYS").read_bytes(), data)

    def one(self, v):
        before = realvisits.read(v[0])
        name = os.path.basename(v[0]).upper()
        got = []
        r = visit(name, before, serial="nullmodem" if v[3] == 1 else None, got=got)
        return r, before, (r.dir / name).read_bytes(), b"".join(got)

    def test_real_drop_files(self):
        visits = []
        for v in realvisits.VISITS:
            if v[3] is not None and v[3] > 1:
                v = (v[0], b"No UART at 2F8h (COM2): ", False, None)
            visits.append(v)
        with ThreadPoolExecutor(4) as pool:
            results = list(pool.map(self.one, visits))
        for v, (r, before, after, got) in zip(visits, results):
            with self.subTest(rel=v[0]):
                lines = {1: got} if v[3] == 1 else {}
                realvisits.check(self, v, r.rc, r.stdout, r.rows, lines, before, after)


if __name__ == "__main__":
    unittest.main()
