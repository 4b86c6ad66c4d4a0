"""A BBS that runs the door on a pty: PC_COM1=stdio with standard input and
output the pty, which is also the door's controlling terminal.  The line is
raw for the call (no echo, keys as they are typed) and as it was afterwards;
the sysop's screen and keys are never taken from that terminal, so nothing
of the sysop's reaches the caller, and standard error is told once that
there is no local keyboard."""
import fcntl
import os
import pty
import subprocess
import termios
import unittest

import callerline
import lordvisit as lv
from simcaller import remote_dir

NOTE = b"The caller's line is this terminal: no local keyboard, no local screen."


def settings(fd):
    lflag, iflag = termios.tcgetattr(fd)[3], termios.tcgetattr(fd)[0]
    return bool(lflag & termios.ECHO), bool(lflag & termios.ICANON), bool(iflag & termios.ICRNL)


class DoorOnAPty(unittest.TestCase):
    def visit(self, errors_on_the_pty):
        d = remote_dir(self)
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        before = settings(master)
        env = dict(os.environ, PC_COM1="stdio", PC_SCREEN=os.path.join(d, "screen.dump"))
        for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_INT14", "PC_COM1_BPS", "TERM"):
            env.pop(k, None)
        proc = subprocess.Popen(
            [lv.SIM_ELDERON, "DOOR.SYS", "1"], cwd=d, env=env, stdin=slave, stdout=slave,
            stderr=slave if errors_on_the_pty else subprocess.PIPE, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        line = callerline.Line(callerline.Pty(master))
        self.assertTrue(line.read_until(b"Your choice"), line.got[-300:])
        during = settings(master)
        line.type(b"G", b"Your choice")
        line.read_until(b"Back to Town\r\n")
        rc = proc.wait(timeout=20)
        after = settings(master)
        errors = b"" if errors_on_the_pty else proc.stderr.read()
        return rc, line.got, (before, during, after), errors, d

    def test_the_door_takes_a_pty_as_its_line(self):
        for errors_on_the_pty in (False, True):
            with self.subTest(errors_on_the_pty=errors_on_the_pty):
                rc, got, (before, during, after), errors, d = self.visit(errors_on_the_pty)
                self.assertEqual(rc, 0)
                self.assertEqual(during, (False, False, False), "raw for the call")
                self.assertEqual(after, before)
                self.assertTrue(got.endswith(b"Back to Town\r\n"), got[-200:])
                for sysop in (b"ALT-H=Help", b"\x1b[?25l", NOTE):
                    self.assertNotIn(sysop, got)
                self.assertEqual(errors.count(NOTE), 0 if errors_on_the_pty else 1, errors)
                rows = lv.screen_rows(os.path.join(d, "screen.dump"))
                self.assertIn("ALT-H=Help", rows[24], "the sysop's screen is still kept")


if __name__ == "__main__":
    unittest.main()
