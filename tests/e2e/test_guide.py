"""The sysop's guide, release/ELDERON.DOC, held to the build: every command
line it gives is run here on the sim machine and plays a visit (the DOSBox
test of the release runs its serial lines and ELDCFG's entry), every
start-up message it lists is one the program has among its texts, and every
message the two programs can show the sysop is told in it."""
import fcntl
import os
import pty
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import termios
import unittest

import callerline
import dosemu
import lordvisit as lv
from callerline import Pty
from guidetext import guide, section

DOS_IMAGE = os.path.join(lv.BUILD, "dos", "ELDERON.EXE")


class GuideVisit(callerline.Line):
    """The sim ELDERON run with one of the guide's command lines, in a LORD
    directory whose C: holds the drop file where the line names it; the
    caller, when there is one, on the port the wiring says."""

    def __init__(self, test, line, wiring=None, drop=b"COM0:", chain=None):
        callerline.Line.__init__(self, None)
        self.d = lv.lord_dir(test)
        node = os.path.join(self.d, "BBS", "NODE1")
        os.makedirs(node)
        door = lv.read(self.d, "DOOR.SYS").split(lv.CRLF)
        door[0] = drop
        if drop != b"COM0:":
            door[1] = b"19200"
        with open(os.path.join(node, "DOOR.SYS"), "wb") as f:
            f.write(lv.CRLF.join(door))
        if chain:
            with open(os.path.join(self.d, "CHAIN.TXT"), "wb") as f:
                f.write(lv.CRLF.join(chain) + lv.CRLF)
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        env.update(PC_DRIVE_C=self.d, PC_SCREEN=os.path.join(self.d, "screen.dump"))
        fds = []
        if wiring:
            ours, theirs = socket.socketpair()
            self.sock = ours
            env.update({k: v.format(fd=theirs.fileno()) for k, v in wiring.items()})
            fds = [theirs.fileno()]
        args = line.split()[1:]
        self.proc = subprocess.Popen([lv.SIM_ELDERON] + args, cwd=self.d, env=env, pass_fds=fds,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        if wiring:
            theirs.close()
        test.addCleanup(self.kill)

    def local(self, keys):
        self.proc.communicate(keys, timeout=60)
        return self.proc.returncode, "".join(lv.screen_rows(os.path.join(self.d, "screen.dump")))

    def remote(self):
        self.type(b"C", b"Your choice")
        self.type(b"W", b"Speaking to the Elderon")
        while self.read_until(b"<MoRE>", timeout=60):     # the line's end ends the wait
            self.type(b" ", b"<MoRE>")
        self.read_until(b"\0never", timeout=30)
        return self.proc.wait(timeout=30), self.got.decode("latin-1")


CHAIN = [b"7", b"", b"Chain Caller", b"", b"", b"", b"", b"", b"", b"", b"10",
         b"", b"", b"1", b"0", b"1800.0", b"", b"", b"", b"Local", b"0"]


class CommandLines(unittest.TestCase):
    def played(self, rc, text):
        self.assertEqual(rc, 0, text[-500:])
        self.assertIsNotNone(lv.outcome(text)[0], text[-2000:])
        self.assertIn("Back to Town", text)

    def run_line(self, line):
        if line == r"ELDERON.EXE C:\BBS\NODE*\DOOR.SYS *":     # the entry, as LORD runs it
            line = line.replace("*", "1")
        if line == r"ELDERON.EXE C:\BBS\NODE1\DOOR.SYS 1":
            self.played(*GuideVisit(self, line).local(b"CW   "))
        elif line.endswith(" PORT:2F8:3"):                     # the drop file says COM1:
            v = GuideVisit(self, line, {"PC_COM2": "fd:{fd}"}, drop=b"COM1:")
            self.played(*v.remote())
        elif line.endswith(" PORT:F:1"):
            v = GuideVisit(self, line, {"PC_COM1": "fd:{fd}", "PC_INT14": "fossil:COM1"},
                           drop=b"COM1:")
            self.played(*v.remote())
        elif line == "ELDERON.EXE CHAIN.TXT 1":
            rc, screen = GuideVisit(self, line, chain=CHAIN).local(b"CW   ")
            self.played(rc, screen)
            self.assertIn("Chain Caller", screen)
        else:
            self.fail("the guide's line %r is run by no test" % line)

    def test_every_command_line_of_the_guide_plays_a_visit(self):
        shown = sorted(set(re.findall(r"^ +(ELDERON\.EXE [^ <].*)$", guide(), re.M)))
        self.assertEqual(len(shown), 5, shown)
        for line in shown:
            with self.subTest(line=line):
                self.run_line(line)

    def test_every_start_up_message_is_one_the_program_prints(self):
        listed = re.findall(r'^ "(.+)"$', section(guide(), "START-UP MESSAGES"), re.M)
        self.assertGreaterEqual(len(listed), 9, listed)
        with open(DOS_IMAGE, "rb") as f:
            image = f.read()
        for text in listed:
            self.assertIn(text.encode("cp437"), image, text)

    def test_every_message_of_the_program_is_in_the_guide(self):
        """The other way round: what the module can print on the sysop's
        console and ELDCFG's warnings, read from their sources, are told in
        the guide (the codes of the users-file option, 4 to 6, never come in
        this module)."""
        def literals(path, pattern):
            with open(os.path.join(lv.SRC, path), encoding="latin-1") as f:
                src = f.read()
            found = re.findall(pattern, src, re.M)
            return [bytes(t, "latin-1").decode("unicode_escape") for t in found]

        said = literals("game/starterr.cc", r'^    "((?:[^"\\]|\\.)*)",$')
        self.assertEqual(len(said), 9, said)
        del said[3:6]
        for name in os.listdir(os.path.join(lv.SRC, "game")):
            said += literals(os.path.join("game", name), r'local_say\("((?:[^"\\]|\\.)*)"\)')
        for path in ("door/comm/port.cc", "door/caller/door32.cc"):
            said += [t.split("%")[0] for t in
                     literals(path, r'door_port_problem,[^"]*"((?:[^"\\]|\\.)*)"')]
        # ELDCFG's warnings: the texts it writes in red ("`4").
        for name in os.listdir(os.path.join(lv.SRC, "config")):
            if name.endswith(".cc"):
                found = literals(os.path.join("config", name), r'"`4((?:[^"\\]|\\.)*)"')
                said += [re.sub("`.", "", t).split("%")[0] for t in found]
        self.assertGreaterEqual(len(said), 18, said)
        text = " ".join(guide().split())        # a message may wrap in the guide
        for t in (" ".join(t.split()) for t in said):
            if len(t) >= 4:             # not a bare line end or the "!" after a name
                self.assertTrue(t in text, "the guide does not tell: %r" % t)


class WhenYourBbsStartsTheDoor(unittest.TestCase):
    """The native build's command lines of that section, each run as the BBS
    would run it: in LORD's directory, with the drop file where the line
    names it (C: standing for the host's root, its folders in lower case),
    and the caller on a port of the BBS's own or on the door's pty."""

    def start(self, line):
        words = shlex.split(line)
        setting, program, drop, node = words
        name, wiring = setting.split("=", 1)
        self.assertEqual((name, program), ("PC_COM1", "elderon"))
        d = lv.lord_dir(self)
        root = tempfile.mkdtemp(prefix="root-")        # C:, the host's root to the program
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.dirname(os.path.join(root, drop.lstrip("/"))))
        door = lv.read(d, "DOOR.SYS").split(lv.CRLF)
        door[0], door[1] = b"COM1:", b"19200"
        with open(os.path.join(root, drop.lstrip("/")), "wb") as f:
            f.write(lv.CRLF.join(door))
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        env.update(PC_DRIVE_C=root, PC_SCREEN=os.path.join(d, "screen.dump"))
        args = [lv.SIM_ELDERON, drop, node]
        if wiring.startswith("connect:127.0.0.1:"):
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            env["PC_COM1"] = "connect:127.0.0.1:%d" % listener.getsockname()[1]
            proc = subprocess.Popen(args, cwd=d, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            listener.settimeout(20)
            caller = listener.accept()[0]
            listener.close()
            self.addCleanup(caller.close)
        else:
            self.assertEqual(wiring, "stdio")
            env["PC_COM1"] = wiring
            master, slave = pty.openpty()
            proc = subprocess.Popen(args, cwd=d, env=env, stdin=slave, stdout=slave,
                                    stderr=subprocess.DEVNULL, start_new_session=True,
                                    preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
            os.close(slave)
            caller = Pty(master)
            self.addCleanup(os.close, master)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc, callerline.Line(caller), d

    def test_a_port_nobody_answers_ends_it_as_the_guide_says(self):
        text = " ".join(section(guide(), "WHEN YOUR BBS STARTS THE DOOR").split())
        self.assertIn('exit code 3 and says why on standard error ("cannot connect to '
                      '127.0.0.1 port 5001")', text)
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]      # bound, never listening: refused
        self.addCleanup(closed.close)
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        env["PC_COM1"] = "connect:127.0.0.1:%d" % port
        p = subprocess.run([lv.SIM_ELDERON, "/home/bbs/drop/node1/door.sys", "1"], env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=30)
        self.assertEqual(p.returncode, 3, p.stderr)
        self.assertIn(b"cannot connect to 127.0.0.1 port %d" % port, p.stderr)

    def test_a_wiring_that_cannot_be_made_says_why(self):
        cases = [
            ("bogus", 'no kind of line "bogus": listen:, connect:, fd:, stdio, tty:, none or test'),
            ("telnet:listen:99999", 'no port "99999": a port is a number from 1 to 65535'),
            ("listen:127.0.0.1:0", 'no port "0": a port is a number from 1 to 65535'),
            ("connect:5000", "connect: wants a host and a port, as connect:HOST:PORT"),
            ("fd:x", "fd: wants a descriptor, as fd:N or fd:R,W"),
            ("fd:987", "fd:987: no such open descriptor"),
        ]
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        for wiring, why in cases:
            env["PC_COM1"] = wiring
            p = subprocess.run([lv.SIM_ELDERON, "DOOR.SYS", "1"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            self.assertEqual((p.returncode, p.stderr.decode()),
                             (3, "%s\nPC_COM1=%s: the line cannot be wired\n" % (why, wiring)))

    def test_the_door32_line_plays_a_visit_on_the_inherited_socket(self):
        text = section(guide(), "WHEN YOUR BBS STARTS THE DOOR")
        shown = re.findall(r"^ +(exec elderon .*)$", text, re.M)
        self.assertEqual(len(shown), 1, shown)
        _, program, drop, node = shlex.split(shown[0])
        d = lv.lord_dir(self)
        root = tempfile.mkdtemp(prefix="root-")
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.dirname(os.path.join(root, drop.lstrip("/"))))
        ours, theirs = socket.socketpair()
        self.addCleanup(ours.close)
        with open(os.path.join(root, drop.lstrip("/")), "wb") as f:
            f.write(lv.door32_sys(theirs.fileno()))
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        env.update(PC_DRIVE_C=root, PATH=os.path.join(lv.BUILD, "sim") + ":" + env["PATH"])
        proc = subprocess.Popen(["sh", "-c", shown[0]], cwd=d, env=env, pass_fds=[theirs.fileno()],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        theirs.close()
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        caller = callerline.Line(ours)
        caller.type(b"C", b"Your choice")
        caller.type(b"W", b"Speaking to the Elderon")
        while caller.read_until(b"<MoRE>", timeout=60):
            caller.type(b" ", b"<MoRE>")
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertTrue(caller.got.endswith(b"Back to Town\r\n"), caller.got[-200:])
        self.assertEqual(len(lv.read(d, "ELDERON.DAT")), 36)

    def test_each_command_line_plays_a_visit(self):
        text = section(guide(), "WHEN YOUR BBS STARTS THE DOOR")
        shown = re.findall(r"^ +(PC_COM1=.*)$", text, re.M)
        self.assertEqual(len(shown), 2, shown)
        for line in shown:
            with self.subTest(line=line):
                proc, caller, d = self.start(line)
                caller.type(b"C", b"Your choice")
                caller.type(b"W", b"Speaking to the Elderon")
                while caller.read_until(b"<MoRE>", timeout=60):
                    caller.type(b" ", b"<MoRE>")
                    if b"Back to Town" in caller.got:
                        break
                caller.read_until(b"Back to Town\r\n", timeout=30)
                self.assertEqual(proc.wait(timeout=30), 0)
                got = caller.got.decode("latin-1")
                self.assertIsNotNone(lv.outcome(got)[0], got[-2000:])
                self.assertTrue(got.endswith("Back to Town\r\n"), got[-200:])
                self.assertEqual(len(lv.read(d, "ELDERON.DAT")), 36)


class Dosemu2Section(unittest.TestCase):
    def test_its_lines_are_the_ones_the_dosemu2_tests_run(self):
        text = section(guide(), "RUNNING UNDER DOSEMU2")
        shown = re.findall(r"^   (\S.*)$", text, re.M)
        with open(os.path.join(lv.SRC, "release", "lordnode.py")) as f:
            userhook = re.search(r'^USERHOOK = "(.*)"$', f.read(), re.M).group(1).replace("\\\\", "\\")
        self.assertEqual(shown, [dosemu.HDIMAGE % "/home/bbs/lord", dosemu.LAYOUT,
                                 dosemu.COM1 % "/home/bbs/node1/com1", dosemu.FOSSIL, userhook])
        self.assertIn(dosemu.SHELL_LINE.split("=")[0] + "=", text)
        self.assertIn("USERHOOK.SYS", text)


if __name__ == "__main__":
    unittest.main()
