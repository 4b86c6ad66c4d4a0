"""The sim programs in a sysop's terminal (a pseudo-terminal of a given size):
what is left on it at the end, a terminal too small for the PC screen and
its resizing, the machine's own notes, and F5's host shell."""
import fcntl
import os
import select
import signal
import socket
import struct
import subprocess
import tempfile
import shutil
import termios
import time
import unittest

import lordvisit as lv
import ports
from vtscreen import Screen

SIM_ELDCFG = os.path.join(lv.BUILD, "sim", "eldcfg")
F5 = b"\x1b[15~"


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class Terminal:
    """A program on a pseudo-terminal of cols x rows, seen through a Screen."""

    def __init__(self, test, argv, cwd, cols=80, rows=25, env=None):
        self.screen = Screen(cols, rows)
        self.raw = b""
        self.master, slave = os.openpty()
        set_size(slave, cols, rows)
        e = dict(os.environ)
        for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_SCREEN", "PC_STDOUT", "PC_COM1", "COMSPEC"):
            e.pop(k, None)
        e["PC_CLOCK_RATE"] = "10"      # the banner's and the examples' waits go by quickly
        e.update(env or {})
        self.proc = subprocess.Popen(
            argv, cwd=cwd, env=e, stdin=slave, stdout=slave, stderr=slave,
            start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        test.addCleanup(self.close)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)

    def pump(self, wait=0.05):
        r, _, _ = select.select([self.master], [], [], wait)
        if not r:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:             # the program has gone and its side closed
            data = b""
        if not data:
            return False
        self.raw += data
        self.screen.feed(data)
        return True

    def wait_for(self, seen, timeout=20):
        """Reads until seen(screen) holds; the result of seen."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            got = seen(self.screen)
            if got:
                return got
            if not self.pump() and not seen(self.screen):
                break
        raise AssertionError("not seen on the terminal:\n" + "\n".join(self.screen.lines()))

    def wait_text(self, text, timeout=20):
        return self.wait_for(lambda s: any(text in line for line in s.lines()), timeout)

    def type(self, keys):
        os.write(self.master, keys)

    def resize(self, cols, rows):
        set_size(self.master, cols, rows)
        self.screen.resize(cols, rows)

    def finish(self, timeout=20):
        end = time.monotonic() + timeout
        while self.pump() and time.monotonic() < end:
            pass
        return self.proc.wait(timeout=max(1, end - time.monotonic()))


def left_clean(test, screen):
    test.assertTrue(screen.cursor_shown)
    test.assertTrue(screen.colours_reset)


class LeftAsFound(unittest.TestCase):
    def test_eldcfg_goodbye_stays_on_the_screen_and_the_shell_goes_on_below(self):
        for rows in (25, 24):
            with self.subTest(rows=rows):
                d = tempfile.mkdtemp(prefix="eldcfg-")
                self.addCleanup(shutil.rmtree, d, True)
                t = Terminal(self, [SIM_ELDCFG], d, 80, rows)
                t.wait_text("Your choice, warrior:")
                t.type(b"q")
                self.assertEqual(t.finish(), 0)
                s = t.screen
                self.assertEqual(s.text(0), "Thanks for using Elderon!!!")
                self.assertEqual(s.scrolled, 0)
                last = max(r for r in range(s.rows) if s.text(r))
                self.assertLess(last, 5)
                self.assertEqual((s.row, s.col), (last + 1, 0))     # the shell goes on below it
                left_clean(self, s)

    def test_a_visit_ends_below_its_status_line(self):
        d = lv.lord_dir(self)
        t = Terminal(self, [lv.SIM_ELDERON, "DOOR.SYS", "1"], d)
        t.wait_text("ALT-H=Help")
        t.type(b"G")
        self.assertEqual(t.finish(), 0)
        s = t.screen
        self.assertIn("ALT-H=Help", s.text(s.rows - 2))
        self.assertEqual((s.row, s.col), (s.rows - 1, 0))
        left_clean(self, s)


class Size(unittest.TestCase):
    def test_too_small_says_so_then_draws_when_resized(self):
        for cols, rows in ((79, 30), (80, 2)):
            with self.subTest(size=(cols, rows)):
                d = lv.lord_dir(self)
                t = Terminal(self, [lv.SIM_ELDERON, "DOOR.SYS", "1"], d, cols, rows)
                t.wait_text("this terminal is %dx%d" % (cols, rows))
                t.pump(0.5)
                self.assertFalse(any("ALT-H" in line for line in t.screen.lines()))
                t.resize(80, 25)
                t.wait_for(lambda s: "ALT-H=Help" in s.text(24) and "Your choice" in "".join(s.lines()))
                self.assertFalse(any("terminal" in line for line in t.screen.lines()))
                t.type(b"G")
                self.assertEqual(t.finish(), 0)

    def test_a_short_terminal_draws_the_screen_scrolled_and_says_so(self):
        d = lv.lord_dir(self)
        t = Terminal(self, [lv.SIM_ELDERON, "DOOR.SYS", "1"], d, 80, 24)
        note = "This terminal has 24 of the PC screen's 25 rows"
        t.wait_for(lambda s: note in s.text(23))
        t.wait_for(lambda s: "ALT-H=Help" in s.text(23) and "Sysop Tester" in s.text(22), timeout=15)
        t.wait_text("Your choice")
        t.type(b"G")
        self.assertEqual(t.finish(), 0)
        self.assertTrue(any(note in line for line in t.screen.lines()[-3:]))
        left_clean(self, t.screen)

    def test_a_resize_draws_the_screen_again(self):
        d = lv.lord_dir(self)
        t = Terminal(self, [lv.SIM_ELDERON, "DOOR.SYS", "1"], d, 80, 25)
        t.wait_text("ALT-H=Help")
        t.pump(0.3)
        t.resize(100, 30)
        t.screen.feed(b"\x1b[2J")       # as a terminal may lose what it showed
        t.wait_for(lambda s: "ALT-H=Help" in s.text(24) and "Your choice" in "".join(s.lines()))
        t.type(b"G")
        self.assertEqual(t.finish(), 0)


class Notes(unittest.TestCase):
    def test_the_machine_speaks_beside_the_pc_screen(self):
        """A caller wired to COM1 of a local call: the waiting message is
        gone once the screen is drawn, the note that COM1 goes unused stands
        below the screen and is repeated after it at the end."""
        d = lv.lord_dir(self)
        port = ports.reserve()
        t = Terminal(self, [lv.SIM_ELDERON, "DOOR.SYS", "1"], d, 80, 26,
                     {"PC_COM1": "listen:%d" % port})
        t.wait_text("waiting for a caller on port %d" % port)
        caller = socket.create_connection(("127.0.0.1", port))
        self.addCleanup(caller.close)
        note = t.wait_for(lambda s: "COM1 is wired but unused" in s.text(25) and s.text(25))
        pc = t.screen.lines()[:25]
        self.assertFalse(any("waiting for a caller" in line or "COM1" in line for line in pc))
        self.assertIn("ALT-H=Help", pc[24])
        t.type(b"G")
        self.assertEqual(t.finish(), 0)
        self.assertIn(note, t.screen.lines()[-2:])

    def test_over_the_last_row_for_a_while_in_a_25_row_terminal(self):
        d = lv.lord_dir(self)
        port = ports.reserve()
        t = Terminal(self, [lv.SIM_ELDERON, "DOOR.SYS", "1"], d, 80, 25,
                     {"PC_COM1": "listen:%d" % port})
        t.wait_text("waiting for a caller")
        caller = socket.create_connection(("127.0.0.1", port))
        self.addCleanup(caller.close)
        t.wait_for(lambda s: "COM1 is wired but unused" in s.text(24))
        t.wait_for(lambda s: "ALT-H=Help" in s.text(24), timeout=15)
        t.type(b"G")
        self.assertEqual(t.finish(), 0)


class Shell(unittest.TestCase):
    def test_f5_without_comspec_runs_the_hosts_shell(self):
        d = lv.lord_dir(self)
        shell = os.path.join(d, "myshell")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nprintf '%s\\n' \"$COMSPEC\" >SHELL.RAN\n")
        os.chmod(shell, 0o755)
        t = Terminal(self, [lv.SIM_ELDERON, "DOOR.SYS", "1"], d, env={"SHELL": shell})
        t.wait_text("ALT-H=Help")
        t.type(F5)
        t.wait_text("Sysop Returned from DOS")
        t.type(b"G")
        self.assertEqual(t.finish(), 0)
        self.assertEqual(lv.read(d, "SHELL.RAN"), ("Z:" + shell.replace("/", "\\") + "\n").encode())


if __name__ == "__main__":
    unittest.main()
