"""A whole local visit of the sim ELDERON in a LORD directory of its own:
start-up failures, the judgement's files byte for byte, the once-a-day rule
and the ways a call ends."""
import os
import unittest

import lordvisit as lv

PAUSES = b"   "                # a key for each pause of a judgement


def outcome_of(rows):
    return lv.outcome("".join(rows))


USAGE = b"USAGE: ELDERON DROPFILE|CHAIN.TXT NODE [PORT:...]  (NODE: 1 to 3 digits)\r\n"
NO_INFO = b"INFO.<NODE> Files Doesn't Exist!\r\n"
NO_PLAYER = b"INFO.<NODE> File names no player: line 1 is no number from 1 to 32767!\r\n"


class StartUp(unittest.TestCase):
    def test_no_argument_shows_the_usage(self):
        d = lv.lord_dir(self)
        rc, out, _ = lv.run_sim(d, [])
        self.assertEqual((rc, out), (0, USAGE))
        self.assertEqual(sorted(os.listdir(d)), ["DOOR.SYS", "ELDERON.CFG", "INFO.1"])

    def test_failures_print_one_line_and_exit_1(self):
        door = lv.read(lv.FIXTURE, "DOOR.SYS")
        com1 = {"DOOR.SYS": b"COM1:" + door[door.index(lv.CRLF):]}
        dorinfo = lv.read(os.path.join(lv.SRC, "tests", "fixtures", "drop", "dorinfo"), "DORINFO1.DEF")
        pcboard = lv.read(os.path.join(lv.SRC, "tests", "fixtures", "drop", "pcb_remote"), "PCBOARD.SYS")
        unreadable = b"Error reading system file -> DOOR.SYS\r\n"
        cases = [
            (["DOOR.SYS"], NO_INFO),
            (["DOOR.SYS", "2"], NO_INFO),
            # the node is 1 to 3 digits, never a pattern that finds INFO.1
            (["DOOR.SYS", "*"], NO_INFO),
            (["DOOR.SYS", "?"], NO_INFO),
            (["DOOR.SYS", "1*"], NO_INFO),
            (["DOOR.SYS", "0001"], NO_INFO),
            (["foo.bar", "1"], b"Unknown BBS file type -> FOO.BAR\r\n"),
            (["dorinfo1.def", "1"], b"Error opening system file -> DORINFO1.DEF\r\n"),
            (["DORINFO1.DEF", "2"], NO_INFO),   # INFO wins
            (["c:\\lord\\chain.txt", "1"], b"Error opening system file ->  C:\\LORD\\CHAIN.TXT\r\n"),
            (["DOOR.SYS", "1", "PORT:ZZZ"],
             b"Port syntax error: USAGE: PORT:AAAA:X AAAA=COMBASE X=IRQ\r\n", com1),
            (["DOOR.SYS", "1", "PORT:F:1"], b"Fossil driver / DigiBoard driver not installed\r\n", com1),
            # another kind of drop file, or a damaged one, under the name DOOR.SYS
            (["DOOR.SYS", "1"], unreadable, {"DOOR.SYS": dorinfo}),
            (["DOOR.SYS", "1"], unreadable, {"DOOR.SYS": pcboard}),
            (["DOOR.SYS", "1"], unreadable, {"DOOR.SYS": b"COMX:" + door[door.index(lv.CRLF):]}),
        ]
        # a damaged INFO.1: no player number from 1 to 32767
        for number in (b"0", b"../..", b"", b"\xff\xfe", b"-5", b"99999"):
            cases.append((["DOOR.SYS", "1"], NO_PLAYER, {"INFO.1": number + b"\r\n3\r\n\r\n\r\n\r\nBarak\r\n"}))
        for args, message, *files in cases:
            with self.subTest(args=args, files=files and list(files[0].values())[0][:12]):
                d = lv.lord_dir(self, *files)
                rc, out, _ = lv.run_sim(d, args, timeout=30)
                self.assertEqual((rc, out), (1, message))   # no line was opened: the message is all
                self.assertIsNone(lv.read(d, "ELDERON.DAT"))
                self.assertFalse([n for n in os.listdir(d) if n.startswith("MAIL")])


class Judgement(unittest.TestCase):
    def visit(self, clock, key):
        d = lv.lord_dir(self)
        rc, out, rows = lv.run_sim(d, ["DOOR.SYS", "1"], keys=b"C" + key + PAUSES, clock=clock)
        self.assertEqual(rc, 0, out)
        self.assertNotIn(b"keeps no DOS sharing", out)      # the sim's drives keep it
        return d, rows

    def check_files(self, d, rows, start, key):
        obj, worthy = outcome_of(rows)
        self.assertIsNotNone(obj, "\n".join(rows))
        mail = lv.read(d, "MAIL1.DAT")
        if worthy:
            tip = lv.TIPS.index(mail.split(lv.CRLF)[1])
            self.assertTrue(lv.consistent(start, obj, True, tip))
            self.assertEqual(mail, lv.expected_mail(key, tip))
            self.assertEqual(lv.read(d, "LOGNOW.TXT"), lv.news_lines("Barak", key))
        else:
            self.assertTrue(lv.consistent(start, obj, False))
            self.assertIsNone(mail)
            self.assertIsNone(lv.read(d, "LOGNOW.TXT"))
        self.assertEqual(lv.read(d, "ELDERON.DAT"), lv.ledger_record("Barak", 1, 5))
        return worthy

    def test_worthy_visit(self):
        # 10:00:12 to 10:00:15 all draw a worthy verdict
        d, rows = self.visit("2026-03-05T10:00:11", b"W")
        self.assertTrue(self.check_files(d, rows, lv.seconds("10:00:11"), "W"))
        self.assertIn("You GAIN 10,000 Experiance!", "".join(rows))
        self.assertIn("Back to Town", "".join(rows[:23]))
        self.assertIn("Sysop Tester", rows[23])
        self.assertIn("Elderon", rows[24])

    def test_unworthy_visit(self):
        # 10:00:03 to 10:00:10 all draw an unworthy verdict
        d, rows = self.visit("2026-03-05T10:00:02", b"M")
        self.assertFalse(self.check_files(d, rows, lv.seconds("10:00:02"), "M"))
        self.assertIn("Back to Town", "".join(rows[:23]))

    def test_nevermind_keeps_the_day(self):
        d = lv.lord_dir(self)
        rc, _, rows = lv.run_sim(d, ["DOOR.SYS", "1"], keys=b"cn", clock="2026-03-05T10:00:00")
        self.assertEqual(rc, 0)
        self.assertEqual(lv.read(d, "ELDERON.DAT"), b"")
        self.assertIsNone(lv.read(d, "MAIL1.DAT"))
        self.assertIn("Back to Town", "".join(rows))

    def test_once_a_day_across_days(self):
        d = lv.lord_dir(self)
        steps = [("2026-03-05T10:00:02", False, 5), ("2026-03-05T18:00:00", True, 5),
                 ("2026-04-05T10:00:00", True, 5), ("2026-03-06T10:00:02", False, 6),
                 ("2026-04-05T10:00:00", False, 5)]
        for clock, refused, day in steps:
            with self.subTest(clock=clock):
                rc, _, rows = lv.run_sim(d, ["DOOR.SYS", "1"], keys=b"CD" + PAUSES, clock=clock)
                self.assertEqual(rc, 0)
                screen = "".join(rows)
                self.assertEqual("You may not enter again today!" in screen, refused, screen)
                self.assertEqual(lv.read(d, "ELDERON.DAT"), lv.ledger_record("Barak", 1, day))


class Ending(unittest.TestCase):
    def test_time_runs_out(self):
        door = lv.read(lv.FIXTURE, "DOOR.SYS")
        lines = door.split(lv.CRLF)
        lines[18] = b"1"                     # one minute left
        d = lv.lord_dir(self, {"DOOR.SYS": lv.CRLF.join(lines)})
        rc, _, rows = lv.run_sim(d, ["DOOR.SYS", "1"], rate=60, timeout=60)
        self.assertEqual(rc, 0)
        screen = "".join(rows)
        self.assertIn("System Time Expired!", screen)
        self.assertIn("As you start your walk back into town", screen)

    def test_sysop_sends_the_caller_back(self):
        d = lv.lord_dir(self)
        rc, _, rows = lv.run_sim(d, ["DOOR.SYS", "1"], keys=b"\x1b[19~")   # F8
        self.assertEqual(rc, 0)
        self.assertIn("Sysop return request msg", "".join(rows))
        self.assertIsNone(lv.read(d, "ELDERON.DAT"))

    def test_ctrl_c_at_the_terminal_is_ctrl_break_and_ends_the_visit(self):
        d = lv.lord_dir(self)
        rc, _, rows = lv.run_sim(d, ["DOOR.SYS", "1"], keys=b"\x03")
        self.assertEqual(rc, 0)
        screen = "".join(rows)
        self.assertIn("Back to Town", screen)
        self.assertNotIn("Elderon's House", screen)
        self.assertIsNone(lv.read(d, "ELDERON.DAT"))

    def test_chain_file_visit(self):
        chain = [b"7", b"", b"Chain Caller", b"", b"", b"", b"", b"", b"", b"", b"10",
                 b"", b"", b"1", b"0", b"1800.0", b"", b"", b"", b"Local", b"0"]
        d = lv.lord_dir(self, {"CHAIN.TXT": lv.CRLF.join(chain) + lv.CRLF})
        os.remove(os.path.join(d, "DOOR.SYS"))
        rc, out, rows = lv.run_sim(d, ["C:\\LORD\\chain.txt", "1"], keys=b"G")
        self.assertEqual(rc, 0, out)
        screen = "".join(rows)
        self.assertIn("As you start your walk back into town", screen)
        self.assertIn("Back to Town", screen)
        self.assertIn("Chain Caller", rows[23])


class FilesThatCannotBeWritten(unittest.TestCase):
    """A full disk (every file stops at 4096 bytes) or a read-only file: the
    sysop is told which file, the visit ends normally, and no file is left
    with a part of a line or record; no gift without the day on record, no
    news without the gift."""
    WORTHY = "2026-03-05T00:00:10"      # the next four seconds draw worthy verdicts
    RECORDS = b"".join(lv.ledger_record("P%d" % n, n + 100, 1) for n in range(113))  # 4068 bytes
    NEWS = b"".join(b"news %04d" % n + lv.CRLF for n in range(371)) + b"\x1a"         # 4082 bytes

    def visit(self, files, fsize=4096, read_only=(), paid=False):
        d = lv.lord_dir(self, files)
        for name in read_only:
            os.chmod(os.path.join(d, name), 0o444)
        before = {n: lv.read(d, n) for n in ("ELDERON.DAT", "MAIL1.DAT", "LOGNOW.TXT")}
        rc, out, rows = lv.run_sim(d, ["DOOR.SYS", "1"], keys=b"CW" + PAUSES, clock=self.WORTHY,
                                   fsize=fsize)
        self.assertEqual(rc, 0, out)
        screen = "\n".join(rows)
        # the caller hears of a gain only when the mail holds it
        self.assertEqual("You GAIN 10,000 Experiance!" in screen, paid, screen)
        self.assertEqual("Alas, the Elderon's gift could not be given today." in screen, not paid, screen)
        return d, before, screen

    def test_the_ledger(self):
        for files, read_only in (({"ELDERON.DAT": self.RECORDS}, ()),
                                 ({"ELDERON.DAT": lv.ledger_record("P", 7, 1)}, ("ELDERON.DAT",)),
                                 ({"ELDERON.DAT": b""}, ("ELDERON.DAT",))):
            with self.subTest(read_only=read_only):
                d, before, screen = self.visit(files, read_only=read_only)
                self.assertIn("Unable to write ELDERON.DAT!", screen)
                self.assertEqual(lv.read(d, "ELDERON.DAT"), before["ELDERON.DAT"])
                self.assertIsNone(lv.read(d, "MAIL1.DAT"))
                self.assertIsNone(lv.read(d, "LOGNOW.TXT"))

    def test_the_mail(self):
        mail = b"m" * 4090 + lv.CRLF
        d, before, screen = self.visit({"MAIL1.DAT": mail})
        self.assertIn("Unable to write MAIL1.DAT!", screen)
        self.assertEqual(lv.read(d, "MAIL1.DAT"), mail)
        self.assertIsNone(lv.read(d, "LOGNOW.TXT"))
        self.assertEqual(lv.read(d, "ELDERON.DAT"), lv.ledger_record("Barak", 1, 5))

    def test_the_news(self):
        d, before, screen = self.visit({"LOGNOW.TXT": self.NEWS}, paid=True)
        self.assertIn("Unable to write LOGNOW.TXT!", screen)
        self.assertEqual(lv.read(d, "LOGNOW.TXT"), self.NEWS)
        self.assertTrue(lv.read(d, "MAIL1.DAT").endswith(b"`E10000\r\n"))
        self.assertEqual(lv.read(d, "ELDERON.DAT"), lv.ledger_record("Barak", 1, 5))


if __name__ == "__main__":
    unittest.main()
