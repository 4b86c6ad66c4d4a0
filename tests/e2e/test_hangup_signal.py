"""A BBS ends a door whose caller hung up with SIGHUP (or SIGTERM): on the sim
machine that is a lost carrier, so the visit ends in order, its records whole,
with exit code 0 and within the carrier watch's five seconds (no off-hook: the
line is gone); a second signal ends it at once.  Under LORDHOST the module
hears the hang-up too, and both end in order."""
import os
import signal
import socket
import subprocess
import time
import unittest
from unittest import mock

import lordvisit as lv
from simcaller import Caller, remote_dir


def records_whole(test, d):
    ledger = lv.read(d, "ELDERON.DAT") or b""
    test.assertEqual(len(ledger) % 36, 0)
    for name in ("MAIL1.DAT", "LOGNOW.TXT"):
        text = lv.read(d, name)
        if text:
            test.assertTrue(text.endswith(lv.CRLF), (name, text[-80:]))


class HangUpSignal(unittest.TestCase):
    def hang_up(self, c, sig=signal.SIGHUP):
        t0 = time.monotonic()
        c.proc.send_signal(sig)
        rc, rows = c.finish(timeout=20)
        return rc, rows, time.monotonic() - t0

    def test_a_hang_up_signal_is_a_lost_carrier(self):
        cases = [  # signal, line speed, keys typed before it (prompt, key), what it comes after
            (signal.SIGHUP, None, [], b"Your choice"),
            (signal.SIGTERM, None, [], b"Your choice"),
            # during output: the first bytes of a screenful on a slow line
            (signal.SIGHUP, "1200", [(b"Your choice", b"C")], b"\x1b"),
            (signal.SIGHUP, "1200", [(b"Your choice", b"C"), (b"Your choice", b"W")], b"\x1b"),
        ]
        for sig, bps, keys, then in cases:
            with self.subTest(sig=sig, bps=bps, keys=keys):
                d = remote_dir(self)
                with mock.patch.dict(os.environ, {"PC_COM1_BPS": bps} if bps else {}):
                    c = Caller(self, d)
                for prompt, key in keys:
                    c.type(key, prompt)
                self.assertTrue(c.read_until(then), c.got[-300:])
                rc, rows, took = self.hang_up(c, sig)
                self.assertEqual(rc, 0)
                self.assertLess(took, 6)
                self.assertIn("CARRIER DROPPED! Bye!", "".join(rows))
                events = [l.split() for l in c.line_log() if l.split()[2:3] == ["DTR"]]
                self.assertFalse([e for e in events if e[3] == "0"], "no off-hook on a line that is gone")
                records_whole(self, d)

    def test_a_second_signal_ends_it_at_once(self):
        d = remote_dir(self)
        c = Caller(self, d)
        self.assertTrue(c.read_until(b"Your choice"))
        c.proc.send_signal(signal.SIGHUP)
        time.sleep(0.3)
        rc, _, took = self.hang_up(c, signal.SIGTERM)
        self.assertEqual(rc, -signal.SIGTERM)
        self.assertLess(took, 2)

    def test_the_module_under_the_host_hears_the_hang_up(self):
        d = remote_dir(self)
        with open(os.path.join(d, "3RDPARTY.DAT"), "wb") as f:
            f.write(b"ELDERON.EXE DOOR.SYS *\r\n`2The `%Elderon\r\n")
        ours, theirs = socket.socketpair()
        env = dict(os.environ, PC_COM1="fd:%d" % theirs.fileno(),
                   PC_SCREEN=os.path.join(d, "screen.dump"))
        for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_INT14", "PC_COM1_BPS"):
            env.pop(k, None)
        proc = subprocess.Popen([os.path.join(lv.BUILD, "sim", "lordhost"), "DOOR.SYS", "1"], cwd=d,
                                env=env, pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        theirs.close()
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        line = Caller.__bases__[0](ours)
        line.type(b"Barak\r", b"warrior?")
        line.type(b" ", b"<MoRE>")
        line.type(b"1", b"What now")
        self.assertTrue(line.read_until(b"Your choice"), line.got[-300:])
        t0 = time.monotonic()
        proc.send_signal(signal.SIGHUP)
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertLess(time.monotonic() - t0, 12, "the module's carrier watch, then the host's")
        line.rest(timeout=1)
        self.assertEqual(len(lv.read(d, "ROSTER.DAT")), 64)
        rows = lv.screen_rows(os.path.join(d, "screen.dump"))
        self.assertIn("LORD host", rows[24])
        records_whole(self, d)


if __name__ == "__main__":
    unittest.main()
