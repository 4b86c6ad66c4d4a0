"""LORDHOST.EXE in DOSBox with a caller on the nullmodem line: it starts
ELDERON.EXE from 3RDPARTY.DAT through DOS exec as LORD does, the module runs
under it on the same UART with the hooks handed over and back, and when it
returns the host shows the gift from the mail and adds it to the roster."""
import os
import re
import struct
import time
import unittest

import callerline
import dosbox
import lordvisit as lv

SRC = os.environ.get("ELDERON_SRC", "../..")

BUILD = os.environ.get("ELDERON_BUILD", os.path.join(SRC, "build"))
MODULE_LIST = b"ELDERON.EXE DOOR.SYS *\r\n`2The `%Elderon\r\n"
CHAIN_LIST = b"ELDERON.EXE CHAIN.TXT *\r\n`2The `%Elderon\r\n"


def door_sys():
    door = lv.read(lv.FIXTURE, "DOOR.SYS").split(lv.CRLF)
    door[0], door[1] = b"COM1:", b"19200"
    return lv.CRLF.join(door)


Line = callerline.Line


def clock_seconds():
    """The time of day as DOSBox's DOS reads it: the host's local time."""
    now = time.time()
    t = time.localtime(now)
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + now % 1


def worthy_key(line):
    """At the pause before the verdict, a key timed so that the verdict's
    draw falls inside a run of four worthy seconds."""
    now = clock_seconds()
    worthy = [lv.draw(s % 86400) % 50 + 1 <= lv.WORTHY_MAX for s in range(int(now), int(now) + 120)]
    s = next(i for i in range(3, 117) if all(worthy[i - 1:i + 3])) + int(now)
    if s + 3 >= 86400:
        raise unittest.SkipTest("too close to midnight for one day's visit")
    time.sleep(max(0, s + 0.5 - clock_seconds()))
    line.type(b" ", b"<MoRE>")


def plain(data):
    return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", data).decode("latin-1")


class HostStartsTheModule(unittest.TestCase):
    def start(self, files):
        """LORDHOST started with files in its C:; the run and the caller's line."""
        r = dosbox.start("LORDHOST.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, serial="nullmodem",
                         files=files, timeout=150)
        return r, Line(r.accept())

    def visit(self, modules=MODULE_LIST):
        with open(os.path.join(BUILD, "dos", "ELDERON.EXE"), "rb") as f:
            module = f.read()
        r, line = self.start({"DOOR.SYS": door_sys(), "3RDPARTY.DAT": modules,
                              "ELDERON.EXE": module})
        line.type(b"Barak\r", b"warrior?")
        line.type(b" ", b"<MoRE>")
        line.type(b"1", b"What now")
        line.type(b"C", b"Your choice")
        line.type(b"W", b"Speaking to the Elderon")
        self.assertTrue(line.read_until(b"<MoRE>"), line.got[-600:])
        worthy_key(line)
        while line.pause_before(b"What now"):
            line.type(b" ", b"<MoRE>")
        self.assertIn(b"What now", line.got[line.mark:], line.got[-600:])
        line.type(b"Q", b"What now")
        got = line.rest(timeout=30)
        r.wait()
        return r, got

    def worthy_visit(self, modules=MODULE_LIST):
        for _ in range(3):      # the verdict's second is aimed at, on the host's clock
            r, got = self.visit(modules)
            if lv.outcome(got.decode("latin-1"))[1]:
                break
        return r, got

    def test_module_run_from_the_module_list_pays_its_gift_into_the_roster(self):
        r, got = self.worthy_visit()
        self.assertEqual(r.rc, 0, r.log)
        text = plain(got)
        self.assertEqual(lv.outcome(got.decode("latin-1"))[1], True, text[-1500:])
        self.assertIn("Registered to : Sysop Tester, Dragon BBS", text, "ELDERON spoke on the line")
        back = text.index("You are back in town")
        self.assertLess(text.index("Back to Town"), back)
        after = text[back:]
        self.assertIn("A letter from the Elderon!", after)
        self.assertEqual(after.count("You gain 10000 experience!"), 1)
        self.assertIn("The Elderon gave Barak more Experiance!", after)
        self.assertTrue(text.endswith("Back to the BBS\r\n"), text[-200:])

        info = lv.read(str(r.dir), "INFO.1").split(lv.CRLF)
        self.assertEqual((info[0], info[1], info[5]), (b"1", b"3", b"Barak"))
        rec = lv.read(str(r.dir), "ROSTER.DAT")
        self.assertEqual(len(rec), 64)
        self.assertEqual(rec[:6], b"Barak\0")
        number, _graphics, exp, _gold, mail_read = struct.unpack("<hhiii", rec[32:48])
        self.assertEqual((number, exp, mail_read), (1, 10001, 0))
        self.assertEqual((lv.read(str(r.dir), "MAIL1.DAT"), lv.read(str(r.dir), "MAIL1.OLD")), (None, None),
                         "read mail is taken away")
        # The host has its port and its hooks back: its status line, its closing text.
        self.assertIn("LORD host", r.rows[24])
        self.assertIn("Back to the BBS", "\n".join(r.rows))

    def test_chain_file_entry_plays_a_whole_visit(self):
        r, got = self.worthy_visit(CHAIN_LIST)
        self.assertEqual(r.rc, 0, r.log)
        text = plain(got)
        self.assertNotIn("could not start your visit", text)
        self.assertEqual(lv.outcome(got.decode("latin-1"))[1], True, text[-1500:])
        back = text.index("You are back in town")
        self.assertLess(text.index("Back to Town"), back)
        self.assertEqual(text[back:].count("You gain 10000 experience!"), 1)
        chain = lv.read(str(r.dir), "CHAIN.TXT").split(lv.CRLF)
        self.assertEqual((chain[14], chain[19], chain[20]), (b"1", b"19200", b"1"))
        self.assertTrue(text.endswith("Back to the BBS\r\n"), text[-200:])

    def test_hang_up_inside_the_module_takes_the_modem_off_the_hook_once(self):
        with open(os.path.join(BUILD, "dos", "ELDERON.EXE"), "rb") as f:
            module = f.read()
        door = door_sys().split(lv.CRLF)
        door[1] = b"57600"
        r = dosbox.start("LORDHOST.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, serial="modem",
                         before=["ANSWER.COM"], timeout=150,
                         files={"DOOR.SYS": lv.CRLF.join(door), "3RDPARTY.DAT": MODULE_LIST,
                                "ELDERON.EXE": module})
        line = Line(r.connect())
        line.type(b"Barak\r", b"warrior?")
        line.type(b" ", b"<MoRE>")
        line.type(b"1", b"What now")
        self.assertTrue(line.read_until(b"limb up the Mountain"), line.got[-600:])
        time.sleep(0.5)
        line.sock.close()
        r.wait()
        self.assertEqual(r.rc, 0, r.log)
        self.assertEqual(r.log.count("Command sent to modem: ->ATH1<-"), 1, "the module's off-hook alone")
        screen = "\n".join(r.rows[:23])       # the module's screen, then the host's last line
        after = screen[screen.rindex("CARRIER DROPPED! Bye!"):]
        self.assertNotIn("back in town", after)
        self.assertIn("\nCarrier lost - the node is free.", after)
        self.assertIn("LORD host", r.rows[24])


if __name__ == "__main__":
    unittest.main()
