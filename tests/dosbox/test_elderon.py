"""ELDERON.EXE's start-up on the real machine: no argument, and the start-ups
that must end before a visit: no node, a node that is a pattern, a damaged
INFO.1 or DOOR.SYS, a bad PORT: argument, a port with no caller's line;
and the warning of a drive that keeps no DOS sharing."""
import select
import unittest

import dosbox

# A local call: port COM0, 52 lines.
DOOR_SYS = ["COM0:", "0", "8", "1", "19200", "Y", "N", "N", "N", "Sam Sysop", "Town",
            "555", "555", "", "100", "5", "01/01/24", "3600", "60", "GR", "25", "N",
            "", "", "12/31/99", "1", "Z", "0", "0", "0", "0", "01/01/70", "", "", "Sam",
            "Sam", "00:00", "N", "Y", "Y", "7", "0"] + [""] * 10
INFO = b"1\r\n3\r\n\r\n\r\n\r\nBarak\r\n"
NO_INFO = b"INFO.<NODE> Files Doesn't Exist!\r\n"


def door_sys(port="COM0:"):
    return "\r\n".join([port] + DOOR_SYS[1:]).encode() + b"\r\n"


class Startup(unittest.TestCase):
    def test_no_argument_prints_the_usage_and_ends_with_0(self):
        r = dosbox.run("ELDERON.EXE", stdout=True)
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.stdout, b"USAGE: ELDERON DROPFILE|CHAIN.TXT NODE [PORT:...]  (NODE: 1 to 3 digits)\r\n")

    def test_failures_print_one_whole_line_and_end_with_1(self):
        dorinfo = b"QUILLMARSH BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n19200 BAUD,N,8,1\r\n0\r\nBARAK\r\n\r\nTOWN\r\n1\r\n100\r\n60\r\n"
        unreadable = b"Error reading system file -> DOOR.SYS\r\n"
        no_player = b"INFO.<NODE> File names no player: line 1 is no number from 1 to 32767!\r\n"
        cases = [
            ("DOOR.SYS", {}, NO_INFO),
            ("DOOR.SYS *", {}, NO_INFO),        # a pattern would find INFO.1
            ("DOOR.SYS ?", {}, NO_INFO),
            ("DOOR.SYS 1", {"INFO.1": b"-5" + INFO[1:]}, no_player),
            ("DOOR.SYS 1", {"INFO.1": b"99999" + INFO[1:]}, no_player),
            ("DOOR.SYS 1", {"DOOR.SYS": door_sys("COMX:")}, unreadable),
            ("DOOR.SYS 1", {"DOOR.SYS": dorinfo}, unreadable),
            ("DOOR.SYS 1 PORT:ZZZ", {"DOOR.SYS": door_sys("COM1:")},
             b"Port syntax error: USAGE: PORT:AAAA:X AAAA=COMBASE X=IRQ\r\n"),
        ]
        files = {"DOOR.SYS": door_sys(), "INFO.1": INFO}
        runs = [dosbox.start("ELDERON.EXE", args, files=dict(files, **extra), stdout=True)
                for args, extra, _ in cases]       # side by side, each in its own DOSBox
        for (args, extra, said), r in zip(cases, runs):
            with self.subTest(args=args, files=list(extra)):
                r.wait()
                self.assertEqual((r.rc, r.stdout), (1, said))
                self.assertIsNone(r.file("ELDERON.DAT"))

    def test_missing_player_file_sends_the_caller_nothing(self):
        r = dosbox.start("ELDERON.EXE", "DOOR.SYS 1", files={"DOOR.SYS": door_sys("COM1:")},
                         stdout=True, serial="nullmodem")
        dialled = False                 # DOSBox dials when the line is opened (DTR)
        while r.proc.poll() is None and not dialled:
            dialled = bool(select.select([r.listener], [], [], 0.2)[0])
        dialled = dialled or bool(select.select([r.listener], [], [], 0)[0])
        r.wait()
        self.assertEqual((r.rc, r.stdout), (1, NO_INFO))
        self.assertFalse(dialled, "the line was opened for a visit that had no player")

    def test_no_serial_line_plays_the_banner_and_ends_as_a_lost_carrier(self):
        # DOSBox's default serial1=dummy: a UART with no line behind it, so
        # no carrier: what the guide tells the sysop to look for
        r = dosbox.run("ELDERON.EXE", "DOOR.SYS 1", files={"DOOR.SYS": door_sys("COM1:"), "INFO.1": INFO},
                       serial1="dummy")
        self.assertEqual(r.rc, 0)
        screen = "\n".join(r.rows)
        self.assertIn("Registered to", screen)
        self.assertIn("CARRIER DROPPED! Bye!", screen)
        self.assertNotIn("No UART", screen)


NO_SHARING = b"This drive keeps no DOS sharing: one node per LORD directory!\r\n"


class Sharing(unittest.TestCase):
    machine = dosbox        # or dosemu, whose tests run this case too
    warns = True            # DOSBox lets a second open through a file held with all sharing denied

    def test_the_sysop_is_told_once_when_the_drive_keeps_no_sharing(self):
        # a whole local visit, the module's console lines (not the caller's) in a file
        r = self.machine.run("ELDERON.EXE", "DOOR.SYS 1", files={"DOOR.SYS": door_sys(), "INFO.1": INFO},
                             keys=["CW   "], stdout=True, timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        self.assertEqual(r.stdout.count(NO_SHARING), 1 if self.warns else 0, r.stdout)
        self.assertIsNone(r.file("ELDSHARE.TMP"), "the file the look used is gone")
        self.assertIsNotNone(r.file("ELDERON.DAT"), "the visit went on")

    def test_the_warning_is_on_the_local_screen(self):
        # no carrier on COM1: the visit ends before the mountain clears the
        # screen, which keeps the start-up's lines
        r = self.machine.run("ELDERON.EXE", "DOOR.SYS 1", files={"DOOR.SYS": door_sys("COM1:"), "INFO.1": INFO},
                             serial1="dummy")
        self.assertEqual(r.rc, 0)
        self.assertIn(NO_SHARING.decode().strip(), r.rows)
        self.assertIn("CARRIER DROPPED! Bye!", "\n".join(r.rows))


if __name__ == "__main__":
    unittest.main()
