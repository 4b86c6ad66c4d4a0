"""The sysop's keys in ELDERON.EXE under DOSBox: F5 shells to DOSBox's own
command interpreter and EXIT comes back, Alt-H twice shows the port page of
a local call, F8 ends the visit, and so do Ctrl-Break and Ctrl-C; the
status lines are where they belong."""
import unittest

import dosbox
import lordvisit as lv

F5, F8, ALT_H = 0x3F00, 0x4200, 0x2300


class SysopKeys(unittest.TestCase):
    def test_shell_port_page_and_f8(self):
        keys = [dosbox.pause(30), F5, dosbox.pause(30), "EXIT\r", dosbox.pause(30),
                ALT_H, ALT_H, dosbox.pause(10), F8]
        r = dosbox.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, keys=keys, timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        screen = "\n".join(r.rows)
        back = screen.find("Sysop Returned from DOS")
        self.assertGreaterEqual(back, 0, screen)
        self.assertGreater(screen.find("Sysop return request msg"), back, screen)
        self.assertTrue(r.rows[23].startswith("1  DTE Baud: "), r.rows[23])
        self.assertIn(" Carrier : Local", r.rows[24])
        self.assertIn(" Uart   : N/A", r.rows[24])

    def test_ctrl_break_and_ctrl_c_end_the_visit_in_order(self):
        # KEYS.COM does what the keyboard's interrupt does on Ctrl-Break
        # (0000h in the emptied buffer, 0040:0071 bit 7, int 1Bh) while the
        # module waits for its first key; DOSBox's DOS never raises int 23h,
        # so a Ctrl-C reaches the module as a key.
        for key in (dosbox.CTRL_BREAK, 0x2E03):
            with self.subTest(key=key):
                r = dosbox.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                               keys=[dosbox.pause(20), key], timeout=60)
                self.assertEqual(r.rc, 0, r.log)
                screen = "\n".join(r.rows)
                self.assertIn("Back to Town", screen)
                self.assertNotIn("Elderon's House", screen)
                self.assertFalse(lv.read(str(r.dir), "ELDERON.DAT"))

    def test_ctrl_break_in_the_shell_is_the_shells(self):
        keys = [dosbox.pause(30), F5, dosbox.pause(30), dosbox.CTRL_BREAK, dosbox.pause(10),
                "EXIT\r", dosbox.pause(30), F8]
        r = dosbox.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, keys=keys, timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        screen = "\n".join(r.rows)
        self.assertIn("Sysop Returned from DOS", screen)
        self.assertIn("Sysop return request msg", screen, "the visit went on after the shell")


if __name__ == "__main__":
    unittest.main()
