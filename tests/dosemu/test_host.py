"""LORDHOST.EXE in dosemu2 with a caller on COM1: it starts ELDERON.EXE from
3RDPARTY.DAT through DOS exec as LORD does, the module runs under it on the
same UART, and when it returns the host pays the gift from the mail into
the roster."""
import importlib.util
import os
import struct
import unittest

import callerline
import dosemu

SRC = os.environ.get("ELDERON_SRC", "../..")
_spec = importlib.util.spec_from_file_location(
    "dosbox_host", os.path.join(SRC, "tests", "dosbox", "test_host.py"))
th = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(th)
lv = th.lv


@dosemu.skip_unless_available
class HostStartsTheModule(unittest.TestCase):
    def visit(self):
        with open(os.path.join(th.BUILD, "dos", "ELDERON.EXE"), "rb") as f:
            module = f.read()
        r = dosemu.start("LORDHOST.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, serial="pty",
                         files={"DOOR.SYS": th.door_sys(), "3RDPARTY.DAT": th.MODULE_LIST,
                                "ELDERON.EXE": module}, timeout=150)
        line = callerline.Line(r.accept())
        line.type(b"Barak\r", b"warrior?")
        line.type(b" ", b"<MoRE>")
        line.type(b"1", b"What now")
        line.type(b"C", b"Your choice")
        line.type(b"W", b"Speaking to the Elderon")
        self.assertTrue(line.read_until(b"<MoRE>"), line.got[-600:])
        th.worthy_key(line)
        while line.pause_before(b"What now"):
            line.type(b" ", b"<MoRE>")
        self.assertIn(b"What now", line.got[line.mark:], line.got[-600:])
        line.type(b"Q", b"What now")
        got = line.rest(timeout=30)
        r.wait()
        return r, got

    def test_module_run_from_the_module_list_pays_its_gift_into_the_roster(self):
        for _ in range(3):      # the verdict's second is aimed at, on the host's clock
            r, got = self.visit()
            if lv.outcome(got.decode("latin-1"))[1]:
                break
        self.assertEqual(r.rc, 0, r.log)
        text = th.plain(got)
        self.assertEqual(lv.outcome(got.decode("latin-1"))[1], True, text[-1500:])
        self.assertIn("Registered to : Sysop Tester, Dragon BBS", text, "ELDERON spoke on the line")
        back = text.index("You are back in town")
        self.assertLess(text.index("Back to Town"), back)
        after = text[back:]
        self.assertIn("A letter from the Elderon!", after)
        self.assertEqual(after.count("You gain 10000 experience!"), 1)
        self.assertTrue(text.endswith("Back to the BBS\n"), text[-200:])
        rec = r.file("ROSTER.DAT")
        self.assertEqual(len(rec), 64)
        self.assertEqual(rec[:6], b"Barak\0")
        number, _graphics, exp, _gold, mail_read = struct.unpack("<hhiii", rec[32:48])
        self.assertEqual((number, exp), (1, 10001))
        self.assertEqual(mail_read, len(r.file("MAIL1.DAT")))
        rows = "\n".join(r.rows)
        self.assertIn("LORD host", r.rows[24])
        self.assertIn("Back to the BBS", rows)
        self.assertNotIn("\x1b", rows)


if __name__ == "__main__":
    unittest.main()
