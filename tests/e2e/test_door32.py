"""The sim programs started as today's BBSes start a native door: DOOR32.SYS
names the caller's socket as a handle the door inherits, and no PC_COM1 is
set.  A whole visit, the caller's hang-up and the BBS's SIGHUP; a handle
that is no connection; LORDHOST handing the line to the module it runs."""
import os
import signal
import socket
import subprocess
import time
import unittest

import callerline
import lordvisit as lv
from test_hangup_signal import records_whole

LORDHOST = os.path.join(lv.BUILD, "sim", "lordhost")


class Door32Node(callerline.Line):
    """A program started with DOOR32.SYS naming its end of a socket pair."""

    def __init__(self, test, d, program=lv.SIM_ELDERON, comm=2, handle=None, args=(b"1",)):
        ours, theirs = socket.socketpair()
        callerline.Line.__init__(self, ours)
        self.d = d
        with open(os.path.join(d, "DOOR32.SYS"), "wb") as f:
            f.write(lv.door32_sys(theirs.fileno() if handle is None else handle, comm))
        env = dict(os.environ, PC_SCREEN=os.path.join(d, "screen.dump"))
        for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_COM1", "PC_INT14", "PC_COM1_BPS"):
            env.pop(k, None)
        self.proc = subprocess.Popen([program, "DOOR32.SYS"] + [a.decode() for a in args], cwd=d,
                                     env=env, pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        theirs.close()
        test.addCleanup(self.kill)


class Door32Visit(unittest.TestCase):
    def test_whole_visit_on_the_inherited_socket(self):
        for comm in (2, 1):
            with self.subTest(comm=comm):
                d = lv.lord_dir(self)
                c = Door32Node(self, d, comm=comm)
                c.type(b"C", b"Your choice")
                c.type(b"W", b"Speaking to the Elderon")
                while c.read_until(b"<MoRE>", timeout=60):
                    c.type(b" ", b"<MoRE>")
                self.assertEqual(c.proc.wait(timeout=30), 0)
                self.assertTrue(c.got.endswith(b"Back to Town\r\n"), c.got[-100:])
                self.assertEqual(len(lv.read(d, "ELDERON.DAT")), 36)
                # telnet spoken on type 2 only: its negotiation comes first
                self.assertEqual(c.got.startswith(b"\xff\xfb\x01"), comm == 2, c.got[:12])
                self.assertNotIn(b"wired but unused", c.proc.stderr.read())

    def test_hang_up_by_the_caller_and_by_the_bbs(self):
        for how in ("close", "SIGHUP"):
            with self.subTest(how=how):
                d = lv.lord_dir(self)
                c = Door32Node(self, d)
                c.type(b"C", b"Your choice")
                c.type(b"W", b"Speaking to the Elderon")
                self.assertTrue(c.read_until(b"you what to know"), "the key was taken")
                t0 = time.monotonic()
                if how == "close":
                    c.sock.close()
                else:
                    c.proc.send_signal(signal.SIGHUP)
                self.assertEqual(c.proc.wait(timeout=30), 0)
                self.assertLess(time.monotonic() - t0, 15)
                rows = lv.screen_rows(os.path.join(d, "screen.dump"))
                self.assertIn("CARRIER DROPPED! Bye!", "".join(rows))
                self.assertEqual(len(lv.read(d, "ELDERON.DAT")), 36, "the day is recorded")
                records_whole(self, d)

    def test_the_handle_on_standard_input_is_no_keyboard(self):
        """Handle 0: the socket is standard input too, which the machine
        read as the sysop's keyboard until the program wired the line."""
        d = lv.lord_dir(self)
        ours, theirs = socket.socketpair()
        with open(os.path.join(d, "DOOR32.SYS"), "wb") as f:
            f.write(lv.door32_sys(0))
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        proc = subprocess.Popen([lv.SIM_ELDERON, "DOOR32.SYS", "1"], cwd=d, env=env, stdin=theirs,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        theirs.close()
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait()))
        c = callerline.Line(ours)
        self.addCleanup(ours.close)
        c.type(b"\x1b[19~C", b"Your choice")         # F8 as a terminal sends it, then C
        self.assertTrue(c.read_until(b"Speaking to the Elderon"), "the caller's F8 ended the visit")

    def test_a_handle_that_is_no_connection_ends_the_start(self):
        d = lv.lord_dir(self)
        c = Door32Node(self, d, handle=250)
        out, _ = c.proc.communicate(timeout=20)
        self.assertEqual(c.proc.returncode, 1)
        self.assertEqual(out, b"DOOR32.SYS: the caller's handle 250 is no open socket, pipe or terminal\r\n")


class Door32Host(unittest.TestCase):
    def test_lordhost_hands_the_socket_to_the_module(self):
        d = lv.lord_dir(self)
        with open(os.path.join(d, "3RDPARTY.DAT"), "wb") as f:
            f.write(b"ELDERON.EXE CHAIN.TXT *\r\n`2The `%Elderon\r\n")
        c = Door32Node(self, d, program=LORDHOST)
        c.type(b"\r", b"warrior?")              # the name DOOR32.SYS gives
        c.type(b" ", b"<MoRE>")
        c.type(b"1", b"What now")
        c.type(b"C", b"Your choice")
        chain = lv.read(d, "CHAIN.TXT").split(lv.CRLF)
        self.assertEqual((chain[0], chain[1], chain[13], chain[14]), (b"17", b"Barak", b"1", b"1"))
        self.assertEqual(chain[19:21], [b"38400", b"1"], "the speed, and COM1 for the module")
        info = lv.read(d, "INFO.1").split(lv.CRLF)
        self.assertEqual((info[1], info[2], info[5]), (b"3", b"Barak", b"Barak"))
        c.type(b"W", b"Speaking to the Elderon")
        while c.pause_before(b"What now"):
            c.type(b" ", b"<MoRE>")
        c.type(b"Q", b"What now")
        self.assertEqual(c.proc.wait(timeout=30), 0)
        self.assertEqual(len(lv.read(d, "ELDERON.DAT")), 36)


if __name__ == "__main__":
    unittest.main()
