"""bbsbox -- the BBS in a box (tools/bbs.py) on a free port with its log
kept, and a telnet caller on one of its nodes."""
import os
import re
import socket
import subprocess
import sys
import threading
import time

import callerline
import lordvisit as lv

BBS = os.path.join(lv.SRC, "tools", "bbs.py")
CLOCK = "2026-03-05T10:00:00"
START = lv.seconds("10:00:00")


def plain(data):
    """The caller's text without ANSI sequences and telnet commands."""
    data = re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", data)
    data = re.sub(rb"\xff[\xfb-\xfe].", b"", data)
    return data.decode("latin-1")



class Board:
    """tools/bbs.py on a free port, with its log kept; a LORD directory of
    its own unless one is given."""

    def __init__(self, test, nodes=2, lord=None, clock=CLOCK, args=()):
        self.lord = lord
        if not lord:
            self.lord = lv.folder(test, {}, "lord-bbs-")
        env = dict(os.environ, PC_CLOCK=clock)
        env.pop("PC_CLOCK_RATE", None)
        self.proc = subprocess.Popen(
            [sys.executable, BBS, "--port", "0", "--nodes", str(nodes), "--lord", self.lord,
             "--build", lv.BUILD] + list(args), env=env, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            start_new_session=True)     # a process group of its own, as at a terminal
        test.addCleanup(self.stop)
        self.lines = []
        while True:
            line = self.proc.stdout.readline().decode()
            if not line:
                raise AssertionError("the BBS did not start: %r" % self.lines)
            self.lines.append(line)
            m = re.search(r"telnet localhost (\d+)", line)
            if m:
                self.port = int(m.group(1))
                break
        self.reader = threading.Thread(target=self._read_log, daemon=True)
        self.reader.start()

    def _read_log(self):
        """The rest of the log, line by line as it comes (a select on the
        pipe would miss lines already read into the file's buffer)."""
        for line in self.proc.stdout:
            self.lines.append(line.decode())

    def wait_for(self, text, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            if any(text in line for line in self.lines):
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(timeout=30)
        self.reader.join(5)
        self.proc.stdout.close()


class Caller(callerline.Line):
    wait = 30

    def __init__(self, test, board):
        callerline.Line.__init__(self, socket.create_connection(("127.0.0.1", board.port)))
        self.at = time.monotonic()          # the node's machine starts at CLOCK about now
        test.addCleanup(self.sock.close)

    def machine_seconds(self):
        return START + (time.monotonic() - self.at)

    def since(self, mark):
        return plain(self.got[mark:])

    def play_on(self, until, timeout=90):
        """A key at every pause until `until` has arrived."""
        end = time.time() + timeout
        while until not in self.got[self.mark:]:
            if time.time() > end or self.eof:
                raise AssertionError("no %r in %r" % (until, self.got[-600:]))
            if b"<MoRE>" in self.got[self.mark:]:
                self.mark = len(self.got)
                self.sock.sendall(b" ")
            self.read_until(until, timeout=0.3)

    def log_in(self, name):
        self.type(name + b"\r", b"warrior?")
        self.type(b" ", b"<MoRE>")

    def to_the_verdict(self, question):
        """From the town to the pause before the Elderon's verdict."""
        self.type(b"1", b"What now")
        self.type(b"C", b"Your choice")
        self.type(question, b"Speaking to the Elderon")
        if not self.read_until(b"<MoRE>"):
            raise AssertionError("no pause before the verdict in %r" % self.got[-600:])

    def back_in_town(self):
        self.play_on(b"You are back in town")
        self.play_on(b"What now")

