"""Remote calls of ELDERON.EXE in DOSBox: a caller on COM1 over a nullmodem
line driving a whole visit, with the bytes held to what the sim build sends
for the same visit; hang-ups on DOSBox's modem (a real carrier drop and the
off-hook after it), before and after the judgement; and calls that arrive
without carrier."""
import os
import time
import unittest

import callerline
import dosbox
import lordvisit as lv
import simcaller

SRC = os.environ.get("ELDERON_SRC", "../..")
PROMPT_END = b"Barak\x1b[0;32m\x1b[1;32m:\x1b[1;37m "
REFUSED = os.path.join(SRC, "tests", "fixtures", "remote", "refused.bin")


door_sys = lv.door_sys


def now_seconds():
    t = time.localtime()
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec


Line = callerline.Line


def judged_visit(line):
    line.type(b"C", b"Your choice")
    line.type(b"W", b"Speaking to the Elderon")
    while line.read_until(b"<MoRE>", timeout=60):     # the line's end ends the wait
        line.type(b" ", b"<MoRE>")


def whole_visit(line):
    """A judged visit and all the line brings after it."""
    judged_visit(line)
    return line.rest(timeout=30)


def hang_up_at_prompt(line):
    """Hangs up half a second after the first prompt; the moment, or None
    when no prompt came."""
    if not line.read_until(PROMPT_END):
        return None
    time.sleep(0.5)
    hung_up = time.monotonic()
    line.sock.close()
    return hung_up


def sim_visit(test, obj, worthy):
    """The sim's caller bytes for the same visit.  Each draw is seeded by the
    second in which the program reads the key that leads to it (W for the
    object, the key after its pause for the verdict): W is typed early in a
    second that gives the object, the other key in the middle of three
    seconds that give the verdict.  The sim's clock is read as the host time
    since its first byte, which comes moments after power-on; it starts
    where such seconds come about when the keys are due."""
    def obj_at(s):
        return lv.draw(s) % 5 + 1 == obj

    def verdict_at(s):
        return (lv.draw(s) % 50 + 1 <= lv.WORTHY_MAX) == worthy

    def verdict_run(s):
        return verdict_at(s - 1) and verdict_at(s) and verdict_at(s + 1)

    start = next(t for t in range(36000, 86000) if obj_at(t + 3) and verdict_run(t + 4))
    for _ in range(3):
        c = simcaller.Caller(test, simcaller.remote_dir(test), clock="2026-03-05T%02d:%02d:%02d" % (
            start // 3600, start // 60 % 60, start % 60))
        test.assertTrue(c.read_until(b"\n"), c.got)
        first = time.monotonic()

        def timed(keys, good, into):
            now = start + time.monotonic() - first
            s = next(s for s in range(int(now), int(now) + 3600) if good(s) and s + into > now)
            time.sleep(max(0.0, s + into - (start + time.monotonic() - first)))
            c.mark = len(c.got)
            c.sock.sendall(keys)

        c.type(b"C", b"Your choice")
        test.assertTrue(c.read_until(b"Speaking to the Elderon"), c.got[-300:])
        timed(b"W", obj_at, 0.2)
        test.assertTrue(c.read_until(b"<MoRE>"), c.got[-300:])
        timed(b" ", verdict_run, 0.5)
        while c.read_until(b"<MoRE>", timeout=60):     # the line's end ends the wait
            c.type(b" ", b"<MoRE>")
        rc, _ = c.finish()
        test.assertEqual(rc, 0)
        if lv.outcome(c.got.decode("latin-1")) == (obj, worthy):
            return c.got
        c.kill()        # a host too slow for the second aimed at: the keys once more
    test.fail("the sim's draws never came in the seconds its keys were typed in")


class NullmodemCaller(unittest.TestCase):
    def test_whole_visit_sends_what_the_sim_sends_and_writes_the_files(self):
        start = now_seconds()
        r = dosbox.start("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                         files={"DOOR.SYS": door_sys()}, serial="nullmodem", timeout=120)
        line = Line(r.accept())
        judged_visit(line)
        got = line.rest()
        r.wait()
        self.assertEqual(r.rc, 0, r.log)
        self.assertTrue(got.endswith(b"Back to Town\r\n"), got[-100:])
        self.assertNotIn(b"ALT-H", got, "the status line stays local")
        screen = "\n".join(r.rows)
        self.assertIn("Back to Town", screen)
        self.assertIn("Sysop Tester", r.rows[23])

        obj, worthy = lv.outcome(got.decode("latin-1"))
        self.assertIsNotNone(obj, got)
        self.assertEqual(lv.outcome(screen), (obj, worthy), "the caller and the sysop saw one visit")
        lv.check_judgement_files(self, str(r.dir), obj, worthy, start, time.localtime().tm_mday)

        self.assertEqual(got, sim_visit(self, obj, worthy))

    def test_second_visit_of_the_day_matches_the_sim_fixture(self):
        day = time.localtime().tm_mday
        r = dosbox.start("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, serial="nullmodem",
                         files={"DOOR.SYS": door_sys(),
                                "ELDERON.DAT": lv.ledger_record("Barak", 1, day)}, timeout=90)
        line = Line(r.accept())
        line.type(b"C", b"Your choice")
        line.type(b" ", b"<MoRE>")
        got = line.rest()
        r.wait()
        self.assertEqual(r.rc, 0, r.log)
        with open(REFUSED, "rb") as f:
            self.assertEqual(got, f.read())
        self.assertIsNone(lv.read(str(r.dir), "MAIL1.DAT"))


class ModemCaller(unittest.TestCase):
    def test_hang_up_at_a_prompt_ends_the_call_and_takes_the_modem_off_the_hook(self):
        r = dosbox.start("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                         files={"DOOR.SYS": door_sys(b"57600")}, serial="modem",
                         before=["ANSWER.COM"], after=["ANSWER.COM S > _LINE.TXT"], timeout=120)
        line = Line(r.connect())
        # The whole prompt must be out first: what the modem takes after the
        # drop, it reads as the start of its next command line.
        self.assertTrue(line.read_until(PROMPT_END), line.got)
        time.sleep(0.5)
        hung_up = time.monotonic()
        line.sock.close()
        r.wait()
        took = time.monotonic() - hung_up
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("CARRIER DROPPED! Bye!", "\n".join(r.rows))
        self.assertNotIn(b"CARRIER", line.got)
        self.assertNotIn("Elderon's House", "\n".join(r.rows),
                         "the modem's NO CARRIER is no caller's C")
        # Ten carrier samples half a second apart (4.5 s at least), then 2 s
        # with DTR down and 1 s up before the modem command.
        self.assertGreaterEqual(took, 6.5)
        log = r.log
        dropped = log.index("Modem response: NO CARRIER")
        command = log.index("Command sent to modem: ->ATH1<-")
        self.assertLess(dropped, command)
        self.assertIn("Modem response: OK", log[command:])
        self.assertEqual(log.count("Command sent to modem"), 2, "the answer's set-up, then ATH1")
        # DTR stays up for the BBS; RTS is off as the line was dropped.
        self.assertEqual((r.dir / "_LINE.TXT").read_bytes().split()[0], b"MCR=9")
        self.assertFalse(lv.read(str(r.dir), "ELDERON.DAT"))
        self.assertIsNone(lv.read(str(r.dir), "MAIL1.DAT"))
        self.assertIsNone(lv.read(str(r.dir), "LOGNOW.TXT"))


    def test_hang_up_after_the_judgement_leaves_its_files_whole(self):
        start = now_seconds()
        r = dosbox.start("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                         files={"DOOR.SYS": door_sys(b"57600")}, serial="modem",
                         before=["ANSWER.COM"], timeout=120)
        line = Line(r.connect())
        line.type(b"C", b"Your choice")
        line.type(b"W", b"Speaking to the Elderon")
        line.type(b" ", b"<MoRE>")
        self.assertTrue(line.read_until(b"<MoRE>"), line.got)     # the verdict's pause
        time.sleep(0.5)
        line.sock.close()
        r.wait()
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("CARRIER DROPPED! Bye!", "\n".join(r.rows))
        obj, worthy = lv.outcome(line.got.decode("latin-1"))
        lv.check_judgement_files(self, str(r.dir), obj, worthy, start, time.localtime().tm_mday)


NO_SHARING = "This drive keeps no DOS sharing: one node per LORD directory!"


class NoCarrier(unittest.TestCase):
    def check_over_at_once(self, r):
        # Every wait returns at once: the menus fall through to the town on
        # the local screen, as on the sim machine, and nothing is written.
        self.assertEqual(r.rc, 0, r.log)
        self.assertFalse(lv.read(str(r.dir), "ELDERON.DAT"))
        self.assertIsNone(lv.read(str(r.dir), "MAIL1.DAT"))
        d = simcaller.remote_dir(self)
        c = simcaller.Caller(self, d, hang_up_first=True)
        self.assertEqual(c.proc.wait(timeout=30), 0)
        sim_rows = lv.screen_rows(os.path.join(d, "screen.dump"))
        # DOSBox's screen has one line more, at the top: its drive keeps no sharing
        shown = [row for row in r.rows[:23] if row != NO_SHARING]
        self.assertEqual(len(shown), 22)
        self.assertEqual(shown, [row.rstrip() for row in sim_rows[:22]])
        self.assertIn("CARRIER DROPPED! Bye!", "\n".join(r.rows))

    def test_server_nullmodem_never_raises_carrier(self):
        r = dosbox.start("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                         files={"DOOR.SYS": door_sys()}, serial="nullmodem-server", timeout=60)
        line = Line(r.connect())
        got = line.rest(timeout=30)
        r.wait()
        self.check_over_at_once(r)
        self.assertEqual(got, b"", "nothing is sent without carrier")

    def test_modem_that_has_not_answered(self):
        r = dosbox.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                       files={"DOOR.SYS": door_sys()}, serial="modem", timeout=60)
        self.check_over_at_once(r)
        self.assertNotIn("Command sent to modem", r.log, "a closed port sends no ATH1")


if __name__ == "__main__":
    unittest.main()
