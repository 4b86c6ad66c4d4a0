"""Remote calls of ELDERON.EXE in dosemu2, its COM1 a pseudo terminal joined
to the caller's TCP connection: a whole visit through the UART driver, our
FOSSIL.COM (PORT:F:1) and dosemu2's own FOSSIL (which has no look-ahead,
function 0Ch, and no output flush, 08h), byte for byte what the sim sends
for the same visit; and a caller who hangs up at a prompt, which dosemu2
shows the program as a dropped carrier once the far end of its terminal is
closed.  The three drivers' calls run side by side."""
import concurrent.futures
import time
import unittest

import callerline
import dosemu

tr = dosemu.dosbox_tests("test_remote")     # the sim's bytes for the same visit
lv = tr.lv

# (name, lines run before ELDERON, its port argument)
DRIVERS = (
    ("UART", [], ""),
    ("FOSSIL.COM", ["FOSSIL.COM"], " PORT:F:1"),
    ("dosemu2's FOSSIL", [dosemu.FOSSIL], " PORT:F:1"),
)


def call(before, port, caller):
    """A call through one driver; caller(line) plays it.  Returns the run,
    the line and what caller returned."""
    r = dosemu.start("ELDERON.EXE", "DOOR.SYS 1" + port, fixture=lv.FIXTURE,
                     files={"DOOR.SYS": tr.door_sys()}, serial="pty", before=before,
                     timeout=120)
    try:
        line = callerline.Line(r.accept())
        got = caller(line)
    finally:
        r.wait()
        r.ended = time.monotonic()
    return r, line, got


def each_driver(caller, drivers=DRIVERS):
    with concurrent.futures.ThreadPoolExecutor(len(drivers)) as pool:
        runs = [pool.submit(call, b, p, caller) for _, b, p in drivers]
        return [(name, f.result()) for (name, _, _), f in zip(drivers, runs)]


@dosemu.skip_unless_available
class DriverVisit(unittest.TestCase):
    def test_whole_visit_through_each_driver_sends_what_the_sim_sends(self):
        start = tr.now_seconds()
        for name, (r, line, got) in each_driver(tr.whole_visit):
            with self.subTest(driver=name):
                self.assertEqual(r.rc, 0, r.log)
                self.assertTrue(got.endswith(b"Back to Town\r\n"), got[-100:])
                self.assertNotIn(b"ALT-H", got, "the status line stays local")
                rows = "\n".join(r.rows)
                self.assertIn("Back to Town", rows)
                self.assertNotIn("\x1b", rows)
                obj, worthy = lv.outcome(got.decode("latin-1"))
                self.assertIsNotNone(obj, got)
                self.assertEqual(lv.outcome(rows), (obj, worthy), "the caller and the sysop saw one visit")
                lv.check_judgement_files(self, str(r.dir), obj, worthy, start,
                                         time.localtime().tm_mday)
                self.assertEqual(got, tr.sim_visit(self, obj, worthy))

    def check_hung_up(self, r, line, hung_up):
        self.assertIsNotNone(hung_up, line.got)
        self.assertEqual(r.rc, 0, r.log)
        rows = "\n".join(r.rows)
        self.assertIn("CARRIER DROPPED! Bye!", rows)
        self.assertNotIn("Elderon's House", rows)
        # ten carrier samples half a second apart, then DTR down 2 s and up
        # 1 s (dosemu2's timer ticks come a little early or late)
        self.assertGreaterEqual(r.ended - hung_up, 6.0)
        self.assertFalse(lv.read(str(r.dir), "ELDERON.DAT"))
        self.assertIsNone(lv.read(str(r.dir), "MAIL1.DAT"))

    def test_hang_up_at_a_prompt_drops_the_carrier(self):
        for name, run in each_driver(tr.hang_up_at_prompt):
            with self.subTest(driver=name):
                self.check_hung_up(*run)


if __name__ == "__main__":
    unittest.main()
