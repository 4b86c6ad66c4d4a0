"""The release's per-call script for DOSBox, run as a BBS runs it
(lordnode-dosbox.sh LINE NODE, LINE port:N or stdio) with LORDHOST.EXE as
LORD: a whole visit, the script's end within seconds of the player's Q with
LORDHOST's exit code, and the BBS's SIGHUP right after the question key,
which still records the player's day and gift.  tests/dosemu runs the same
cases with lordnode-dosemu.sh."""
import os
import pty
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import tty
import unittest

import callerline
import lordvisit as lv
from callerline import Pty

SRC = os.environ.get("ELDERON_SRC", "../..")
BUILD = os.environ.get("ELDERON_BUILD", os.path.join(SRC, "build"))


def release_file(name):
    return os.path.join(SRC, "release", name)


class ScriptNode(unittest.TestCase):
    """A LORD directory with LORDHOST.EXE as LORD, a BBS's drop folder, and
    a script of ours started on the BBS's port or pty."""
    script = "lordnode-dosbox.sh"
    # DOSBox's nullmodem keeps DCD up: its hang-up is DSR falling
    lord_cmd = r"C:\LORDHOST.EXE D:\NODE%N\DOOR.SYS %N PORT:3F8:4,DSR"
    entry = b"ELDERON.EXE D:\\NODE*\\DOOR.SYS * PORT:3F8:4,DSR\r\n`2The `%Elderon\r\n"
    env = {}

    def folders(self, node="node2"):
        lord = tempfile.mkdtemp(prefix="lordnode-lord-")
        drop = tempfile.mkdtemp(prefix="lordnode-drop-")
        for d in (lord, drop):
            self.addCleanup(shutil.rmtree, d, True)
        for name in os.listdir(lv.FIXTURE):
            if name != "DOOR.SYS":
                shutil.copy(os.path.join(lv.FIXTURE, name), lord)
        for name in ("ELDERON.EXE", "LORDHOST.EXE", "tools/SHELL.COM"):
            shutil.copy(os.path.join(BUILD, "dos", name), lord)
        with open(os.path.join(lord, "3RDPARTY.DAT"), "wb") as f:
            f.write(self.entry)
        door = lv.read(lv.FIXTURE, "DOOR.SYS").split(lv.CRLF)
        door[0], door[1] = b"COM1:", b"38400"
        os.makedirs(os.path.join(drop, node))
        with open(os.path.join(drop, node, "DOOR.SYS"), "wb") as f:
            f.write(lv.CRLF.join(door))
        return lord, drop

    def node(self, line):
        """The script started for node 2 on a line of the kind given; its
        process, the caller's end and LORD's directory."""
        lord, drop = self.folders()
        env = dict(os.environ, LORD_DIR=lord, DROP_DIR=drop, LORD_CMD=self.lord_cmd, **self.env)
        args = [release_file(self.script), None, "2"]
        if line == "port":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            args[1] = "port:%d" % listener.getsockname()[1]
            proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    start_new_session=True)
            listener.settimeout(30)
            caller = listener.accept()[0]
            listener.close()
            self.addCleanup(caller.close)
        else:
            args[1] = "stdio"
            proc, caller = self.on_pty(args, env)
        self.addCleanup(lambda: proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL))
        c = callerline.Line(caller)
        c.wait = 90
        return proc, c, lord

    def on_pty(self, args, env):
        """args started with a pty as standard input and output, as the BBS's
        for a call; the process and the BBS's end of the pty."""
        master, slave = pty.openpty()
        tty.setraw(master)
        proc = subprocess.Popen(args, env=env, stdin=slave, stdout=slave,
                                stderr=subprocess.PIPE, start_new_session=True)
        os.close(slave)
        self.addCleanup(os.close, master)
        return proc, Pty(master)

    def to_the_house(self, c):
        c.type(b"Barak\r", b"warrior?")
        c.type(b" ", b"<MoRE>")
        c.type(b"1", b"What now")
        c.type(b"C", b"Your choice")
        c.type(b"W", b"Speaking to the Elderon")


class PerCallScript(ScriptNode):
    def test_a_whole_visit_and_the_end_at_q(self):
        for line in ("port", "stdio"):
            with self.subTest(line=line):
                proc, c, lord = self.node(line)
                self.to_the_house(c)
                while c.pause_before(b"What now", timeout=90):
                    c.type(b" ", b"<MoRE>")
                c.type(b"Q", b"What now")
                quit_at = time.monotonic()
                self.assertEqual(proc.wait(timeout=60), 0, proc.stderr.read())
                self.assertLess(time.monotonic() - quit_at, 8, "the emulator ended after Q")
                c.read_until(b"\0never", timeout=1)
                self.assertTrue(c.got.endswith(b"Back to the BBS\r\n"), c.got[-200:])
                self.assertEqual(len(lv.read(lord, "ELDERON.DAT")), 36)
                self.assertEqual(len(lv.read(lord, "ROSTER.DAT")), 64)

    def test_sighup_after_the_question_key_records_the_day(self):
        for line in ("port", "stdio"):
            with self.subTest(line=line):
                proc, c, lord = self.node(line)
                self.to_the_house(c)
                time.sleep(0.3)
                hung_up = time.monotonic()
                os.kill(proc.pid, signal.SIGHUP)
                self.assertEqual(proc.wait(timeout=60), 0, proc.stderr.read())
                self.assertLess(time.monotonic() - hung_up, 25, "the visit's end in order")
                self.assertEqual(len(lv.read(lord, "ELDERON.DAT")), 36, "the day is recorded")
                # a gift is paid whole or not at all: the mail's line and the news
                mail, news = lv.read(lord, "MAIL1.DAT"), lv.read(lord, "LOGNOW.TXT") or b""
                self.assertEqual(bool(mail), lv.news_lines("Barak", "W") in news, (mail, news))
                if mail:
                    self.assertTrue(mail.endswith(b"`E10000\r\n"), mail)


if __name__ == "__main__":
    unittest.main()
