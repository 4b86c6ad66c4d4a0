"""Remote calls of ELDERON.EXE through a resident int 14h driver of our own
(FOSSIL.COM over COM1's UART) on DOSBox's modem: a whole visit with
PORT:F:1 and the same with the DigiBoard calls (PORT:D:1), byte for byte
what the sim sends through its UART for the same visit, and a caller who
hangs up, whose carrier drop the driver reports and whose line the door
then takes off the hook through the driver.  Each runs also with a bare
FOSSIL (FOSSIL.COM B: no look-ahead, no flush wait, as some drivers are),
where the sysop's F8 at a silent caller's prompt must end the visit at
once, with the driver never entered twice.  The drivers' calls run side by
side."""
import concurrent.futures
import time
import unittest

import dosbox
import test_remote as tr
from test_remote import lv

DRIVERS = (("FOSSIL.COM", "PORT:F:1"), ("FOSSIL.COM D", "PORT:D:1"),
           ("FOSSIL.COM B", "PORT:F:1"))


def call(driver, port, caller, keys=None):
    """Runs a call through the driver; caller(line) plays it, and the line
    is closed after it.  Returns the run, the line and what caller returned."""
    r = dosbox.start("ELDERON.EXE", "DOOR.SYS 1 " + port, fixture=lv.FIXTURE,
                     files={"DOOR.SYS": tr.door_sys(b"57600")}, serial="modem",
                     before=["ANSWER.COM", driver], keys=keys,
                     after=["ANSWER.COM S > _LINE.TXT", "FOSSIL.COM S > _FOSSIL.TXT"],
                     timeout=120)
    try:
        line = tr.Line(r.connect())
        got = caller(line)
    finally:
        line.sock.close()
        r.wait()
        r.ended = time.monotonic()
    return r, line, got


def each_driver(caller, drivers=DRIVERS, keys=None):
    with concurrent.futures.ThreadPoolExecutor(len(drivers)) as pool:
        runs = [pool.submit(call, d, p, caller, keys) for d, p in drivers]
        return [(d, p, f.result()) for (d, p), f in zip(drivers, runs)]


def nested_calls(r):
    """The calls that entered the driver while another was inside it."""
    return int((r.dir / "_FOSSIL.TXT").read_bytes().split(b"nested=")[1])


class DriverVisit(unittest.TestCase):
    def test_whole_visit_through_each_driver(self):
        start = tr.now_seconds()
        for driver, port, (r, line, got) in each_driver(tr.whole_visit):
            with self.subTest(driver=driver):
                self.assertEqual(r.rc, 0, r.log)
                self.assertTrue(got.endswith(b"Back to Town\r\n"), got[-100:])
                self.assertNotIn(b"ALT-H", got, "the status line stays local")
                self.assertIn("Back to Town", "\n".join(r.rows))
                obj, worthy = lv.outcome(got.decode("latin-1"))
                self.assertIsNotNone(obj, got)
                self.assertEqual(lv.outcome("\n".join(r.rows)), (obj, worthy))
                lv.check_judgement_files(self, str(r.dir), obj, worthy, start,
                                         time.localtime().tm_mday)
                self.assertEqual(got, tr.sim_visit(self, obj, worthy), "what the UART driver sends")
                self.assertNotIn("Command sent to modem: ->ATH1", r.log, "no off-hook after a normal end")
                self.assertEqual((r.dir / "_LINE.TXT").read_bytes().split()[0], b"MCR=b",
                                 "DTR stays up for the BBS")
                self.assertEqual(nested_calls(r), 0)

    def test_hang_up_ends_the_call_and_takes_the_modem_off_the_hook(self):
        for driver, port, (r, line, hung_up) in each_driver(tr.hang_up_at_prompt):
            with self.subTest(driver=driver):
                self.assertIsNotNone(hung_up, line.got)
                self.assertEqual(r.rc, 0, r.log)
                rows = "\n".join(r.rows)
                self.assertIn("CARRIER DROPPED! Bye!", rows)
                self.assertGreaterEqual(r.ended - hung_up, 6.5,
                                        "ten carrier samples, then DTR down 2 s and up 1 s")
                self.assertNotIn("Elderon's House", rows, "the modem's NO CARRIER is no caller's C")
                log = r.log
                command = log.index("Command sent to modem: ->ATH1<-")
                self.assertLess(log.index("Modem response: NO CARRIER"), command)
                self.assertIn("Modem response: OK", log[command:])
                self.assertFalse(lv.read(str(r.dir), "ELDERON.DAT"))
                self.assertEqual(nested_calls(r), 0)

    def test_sysop_ends_a_silent_callers_visit_through_a_bare_fossil(self):
        """The key wait polls the driver and never waits in its receive, so
        the sysop's F8, offered 3 s into the key wait, is taken at once."""
        def silent_at_prompt(line):
            if not line.read_until(tr.PROMPT_END):
                return None
            seen = time.monotonic()
            ended = line.read_until(b"Sysop return request msg", timeout=20)
            return ended and time.monotonic() - seen
        drivers = (("FOSSIL.COM", "PORT:F:1"), ("FOSSIL.COM B", "PORT:F:1"))
        for driver, port, (r, line, took) in each_driver(silent_at_prompt, drivers,
                                                         [dosbox.pause(55), dosbox.F8]):
            with self.subTest(driver=driver):
                self.assertTrue(took, line.got[-300:])
                self.assertLess(took, 10)
                self.assertEqual(r.rc, 0, r.log)
                self.assertIn("Sysop return request msg", "\n".join(r.rows))
                self.assertEqual(nested_calls(r), 0)


if __name__ == "__main__":
    unittest.main()
