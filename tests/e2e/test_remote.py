"""Remote visits of the sim ELDERON: a caller on COM1 over an inherited socket
(PC_COM1=fd:N) or a telnet listener, with the keys typed on the line."""
import os
import select
import socket
import subprocess
import time
import unittest

import lordvisit as lv
import ports
from simcaller import Caller, remote_dir

FIXTURES = os.path.join(lv.SRC, "tests", "fixtures", "remote")


class RemoteVisit(unittest.TestCase):
    def test_whole_visit_drives_the_menus_and_writes_the_files(self):
        d = remote_dir(self)
        c = Caller(self, d, clock="2026-03-05T10:00:11")
        c.type(b"C", b"Your choice")
        c.type(b"W", b"Speaking to the Elderon")
        while c.read_until(b"<MoRE>", timeout=60):     # the line's end ends the wait
            c.type(b" ", b"<MoRE>")
        rc, rows = c.finish()
        self.assertEqual(rc, 0)
        text = c.got.decode("latin-1")
        obj, worthy = lv.outcome(text)
        self.assertIsNotNone(obj, text)
        self.assertTrue(lv.consistent(lv.seconds("10:00:11"), obj, worthy))
        if worthy:
            self.assertTrue(lv.read(d, "MAIL1.DAT").endswith(b"`E10000\r\n"))
            self.assertEqual(lv.read(d, "LOGNOW.TXT"), lv.news_lines("Barak", "W"))
        self.assertEqual(lv.read(d, "ELDERON.DAT"), lv.ledger_record("Barak", 1, 5))
        self.assertIn(b"\x1b[2J", c.got)
        self.assertTrue(c.got.endswith(b"Back to Town\r\n"), c.got[-100:])
        self.assertNotIn(b"Alt", c.got, "the status line stays local")
        self.assertIn("Sysop Tester", rows[23])

    def test_caller_stream_matches_the_fixture(self):
        # A second visit on the same day: the refusal, a fixed stream.
        d = remote_dir(self)
        with open(os.path.join(d, "ELDERON.DAT"), "wb") as f:
            f.write(lv.ledger_record("Barak", 1, 5))
        c = Caller(self, d, clock="2026-03-05T10:00:11")
        c.type(b"C", b"Your choice")
        c.type(b" ", b"<MoRE>")
        rc, _ = c.finish()
        self.assertEqual(rc, 0)
        with open(os.path.join(FIXTURES, "refused.bin"), "rb") as f:
            self.assertEqual(c.got, f.read())

    def test_idle_caller_hears_two_bells_then_times_out(self):
        d = remote_dir(self)
        c = Caller(self, d, rate=60)
        rc, rows = c.finish(timeout=60)
        self.assertEqual(rc, 0)
        menu_end = c.got.index(b"Your choice")
        self.assertEqual(c.got[menu_end:].count(b"\x07"), 3, "bells at 3, 4 and 5 idle minutes")
        self.assertIn(b"Keyboard Timeout - Press a key!", c.got)
        self.assertIn("Keyboard Timeout - Press a key!", "".join(rows))

    def test_hang_up_at_a_prompt_ends_the_call_and_busies_the_line(self):
        d = remote_dir(self)
        c = Caller(self, d)
        c.read_until(b"Your choice")
        seen = c.got
        t0 = time.time()
        c.sock.close()
        rc = c.proc.wait(timeout=30)
        self.assertEqual(rc, 0)
        self.assertLess(time.time() - t0, 15)
        rows = lv.screen_rows(os.path.join(d, "screen.dump"))
        self.assertIn("CARRIER DROPPED! Bye!", "".join(rows))
        self.assertNotIn(b"CARRIER", seen)
        log = [l.split() for l in c.line_log()]
        dtr = [(int(l[0]), l[3]) for l in log if l[2] == "DTR"]
        low = max(i for i, (_, v) in enumerate(dtr) if v == "0")
        self.assertEqual(dtr[low + 1][1], "1")
        # 2 s of machine time, which runs with the host's here: a host busy
        # elsewhere when the wait ends adds the time it took to come back
        down = (dtr[low + 1][0] - dtr[low][0]) / 1e6
        self.assertTrue(1.9 <= down < 3.0, down)
        close = [l for l in log if l[2] == "CLOSE"][0]
        high = [l for l in log if l[2] == "DTR"][low + 1]
        self.assertEqual(int(close[4]) - int(high[7]), 5, "ATH1 CR left the UART")
        self.assertGreaterEqual((int(close[0]) - int(high[0])) / 1e6, 1.0)
        self.assertFalse(lv.read(d, "ELDERON.DAT"))

    def test_call_without_carrier_is_over_at_once(self):
        d = remote_dir(self)
        c = Caller(self, d, hang_up_first=True)
        rc = c.proc.wait(timeout=15)
        self.assertEqual(rc, 0)
        self.assertIsNone(lv.read(d, "MAIL1.DAT"))


class TelnetLine(unittest.TestCase):
    def test_telnet_caller_gets_negotiation_then_the_visit(self):
        d = remote_dir(self)
        port = ports.reserve()
        env = dict(os.environ, PC_COM1="telnet:listen:127.0.0.1:%d" % port,
                   PC_SCREEN=os.path.join(d, "screen.dump"))
        p = subprocess.Popen([lv.SIM_ELDERON, "DOOR.SYS", "1"], cwd=d, env=env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (p.poll() is None and p.kill(), p.communicate()))
        for _ in range(50):
            try:
                conn = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                time.sleep(0.1)
        got = b""
        conn.settimeout(10)
        while b"Your choice" not in got:
            data = conn.recv(4096)
            self.assertTrue(data, got)
            got += data
        self.assertTrue(got.startswith(b"\xff\xfb\x01\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00"), got[:20])
        conn.sendall(b"\xff\xfd\x01\xff\xfb\x18G\r\n")     # DO ECHO, WILL TTYPE, G and Enter
        while True:
            data = conn.recv(4096)
            if not data:
                break
            got += data
        self.assertIn(b"\xff\xfe\x18", got, "the unknown option is refused")
        self.assertIn(b"Back to Town", got)
        self.assertEqual(p.wait(timeout=20), 0)


class StdioLine(unittest.TestCase):
    """PC_COM1=stdio: the caller's bytes are standard input, so the sysop's
    keys come from the controlling terminal or from nowhere."""

    def visit(self, tty):
        d = remote_dir(self)
        marker = os.path.join(d, "SHELL.RAN")
        env = dict(os.environ, PC_COM1="stdio", PC_SCREEN=os.path.join(d, "screen.dump"),
                   COMSPEC="/bin/sh -c 'touch %s'" % marker)
        for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_INT14"):
            env.pop(k, None)
        master = slave = None
        if tty:
            master, slave = os.openpty()

        def own_session():
            os.setsid()
            if slave is not None:
                import fcntl
                import termios
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        p = subprocess.Popen([lv.SIM_ELDERON, "DOOR.SYS", "1"], cwd=d, env=env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, preexec_fn=own_session)
        self.addCleanup(lambda: (p.poll() is None and p.kill(), p.communicate()))
        if slave is not None:                           # closed last: the terminal stays up
            self.addCleanup(os.close, master)
            self.addCleanup(os.close, slave)
        got = b""

        def until(want):
            nonlocal got
            end = time.time() + 20
            while want not in got and time.time() < end:
                r, _, _ = select.select([p.stdout, master] if master else [p.stdout], [], [], 0.2)
                if p.stdout in r:
                    data = os.read(p.stdout.fileno(), 65536)
                    if not data:
                        break
                    got += data
                if master in r:
                    os.read(master, 65536)      # the sysop's screen
            return want in got

        self.assertTrue(until(b"Your choice"), got[-300:])
        return d, p, master, until, marker, lambda: got

    def test_sysop_key_sequences_from_the_caller_stay_the_callers(self):
        d, p, _, until, marker, caller_got = self.visit(tty=False)
        p.stdin.write(b"\x1b[15~\x1b[19~\x1b[15~C")     # F5, F8, F5 as a terminal sends them
        p.stdin.flush()
        self.assertTrue(until(b"Speaking to the Elderon"))
        p.stdin.write(b"\x1b[19~W" + b" " * 8)             # the keys for every <MoRE>
        p.stdin.flush()
        until(b"\0never")
        self.assertEqual(p.wait(timeout=30), 0)
        self.assertFalse(os.path.exists(marker), "the caller started the sysop's shell")
        self.assertEqual(len(lv.read(d, "ELDERON.DAT")), 36, "the visit was judged, not ended by F8")
        self.assertNotIn(b"Making User File", caller_got(), "the sysop's console stays off the line")

    def test_the_controlling_terminal_is_the_sysops_keyboard(self):
        d, p, master, until, _, _ = self.visit(tty=True)
        os.write(master, b"\x1b[19~")                     # F8 at the sysop's terminal
        self.assertEqual(p.wait(timeout=30), 0)
        self.assertIsNone(lv.read(d, "ELDERON.DAT"), "F8 sent the player back before the house")


if __name__ == "__main__":
    unittest.main()
