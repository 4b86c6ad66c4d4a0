"""ELDERON.EXE started with DOOR32.SYS in DOSBox: a DOS program cannot take
over the BBS's handle, so a telnet or serial call is played on COM1 (here
DOSBox's nullmodem), or on the port a PORT: argument names, and a local
call on the local screen alone."""
import unittest

import callerline
import dosbox
import lordvisit as lv


class Door32InDosbox(unittest.TestCase):
    def test_a_telnet_call_is_played_on_com1(self):
        r = dosbox.start("ELDERON.EXE", "DOOR32.SYS 1", fixture=lv.FIXTURE,
                         files={"DOOR32.SYS": lv.door32_sys(5)}, serial="nullmodem", timeout=120)
        line = callerline.Line(r.accept())
        line.type(b"C", b"Your choice")
        line.type(b"W", b"Speaking to the Elderon")
        while line.read_until(b"<MoRE>", timeout=60):
            line.type(b" ", b"<MoRE>")
        got = line.rest(timeout=30)
        r.wait()
        self.assertEqual(r.rc, 0, r.log)
        self.assertTrue(got.endswith(b"Back to Town\r\n"), got[-100:])
        self.assertIn(b"\x1b[", got, "emulation 1: ANSI colour")
        self.assertEqual(len(lv.read(str(r.dir), "ELDERON.DAT")), 36)
        self.assertIn("(38400) Barak", r.rows[23])

    def test_local_call_and_a_port_argument(self):
        r = dosbox.run("ELDERON.EXE", "DOOR32.SYS 1 PORT:2F8:3", fixture=lv.FIXTURE,
                       files={"DOOR32.SYS": lv.door32_sys(5)}, stdout=True, timeout=60)
        self.assertEqual(r.rc, 1, r.log)
        self.assertIn(b"No UART at 2F8h (PORT:2F8:3)", r.stdout)
        r = dosbox.run("ELDERON.EXE", "DOOR32.SYS 1", fixture=lv.FIXTURE,
                       files={"DOOR32.SYS": lv.door32_sys(0, comm=0)},
                       keys=[dosbox.pause(20), "G"], timeout=60)
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("Back to Town", "\n".join(r.rows))
        self.assertIn("(Local) Barak", r.rows[23])


if __name__ == "__main__":
    unittest.main()
