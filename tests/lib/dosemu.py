"""dosemu.py -- runs a real-mode image in dosemu2 (its FreeDOS kernel, no
command interpreter, no ANSI driver) and collects what it left, as dosbox.py
does for DOSBox.

    import dosemu
    r = dosemu.run("ELDERON.EXE", "DOOR.SYS 1", fixture=FIXTURE_DIR, stdout=True)
    r.rc, r.stdout, r.screen, r.rows, r.dir, r.log    as in dosbox.py

run(image, args="", **options) runs to the end; start() returns at once, then
r.accept() for the caller's socket and r.wait() for the result.

dosemu2 boots with our stand-in shell (tools/helpers SHELL.COM) as the kernel's
SHELL= line; it runs the run's command lines from C:\\_RUN.TXT and ends
dosemu2 with the program's exit code.  dosemu2's console is a pseudo
terminal of the harness (its -t mode), so the PC's text screen is a real
one, read back by SCRDUMP.COM after the program.

image, args, fixture, files, stdout, screen, cls, keys, stuff, before,
after, lord, timeout: as in dosbox.py (lord is D:, dosemu2's own drive
follows it).  A before or after line whose program holds a ":" is run as it
stands: dosemu2's own programs, such as FOSSIL (D:\\DOSEMU\\FOSSIL.COM).
serial:     None, or "pty": COM1 is dosemu2's "pts" line, a pseudo terminal
            that the harness joins to a TCP connection of the test's caller
            (r.accept() gives the socket).  When the caller closes the
            socket, the harness closes the terminal: dosemu2 then drops
            DCD, CTS and DSR, which is how a hang-up reaches the program.

dosemu2 comes from $ELDERON_DOSEMU (the dosemu script), else the cache that
tools/dosemu2.sh builds, else PATH; available() says whether there is one,
and why not.  ELDERON_KEEP=1 keeps the run folders.
"""
import fcntl
import os
import pathlib
import select
import shutil
import socket
import struct
import subprocess
import termios
import threading
import time
import tty

import dosbox
from dosbox import (ALT_X, BACKSPACE, CTRL_BREAK, DOWN, ENTER, ESC, F1, F2, F3, F4,  # noqa: F401
                    F5, F6, F7, F8, F9, F10, LEFT, RIGHT, UP, Timeout, _encode, pause,
                    program_line, run_folder, screen_text)

# The dosemurc lines of a run, as the sysop's guide gives them: the LORD
# directory (here the run's folder) on C:, dosemu2's own drives after it,
# the keyboard's layout, COM1 on a pseudo terminal; and dosemu2's FOSSIL
# driver.
HDIMAGE = '$_hdimage = "%s +1"'
COM1 = '$_com1 = "pts %s"'
LAYOUT = '$_layout = "us"'
DOSEMU_DRIVE = "D"      # dosemu2's own programs, on a run without lord=
FOSSIL = DOSEMU_DRIVE + ":\\DOSEMU\\FOSSIL.COM"
SHELL_LINE = "SHELL=C:\\SHELL.COM C:\\_RUN.TXT"      # in C:\USERHOOK.SYS
SRC = pathlib.Path(os.environ.get("ELDERON_SRC", pathlib.Path(__file__).resolve().parents[2]))


def _build():
    return pathlib.Path(os.environ.get("ELDERON_BUILD", "build"))


def binary():
    """The dosemu script to run, or None."""
    named = os.environ.get("ELDERON_DOSEMU")
    if named:
        return named if os.access(named, os.X_OK) else None
    out = subprocess.run(["sh", str(SRC / "tools" / "dosemu2.sh"), "--where"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    path = out.stdout.strip()
    if out.returncode == 0 and path:
        return path
    return shutil.which("dosemu")


def available():
    """(True, path) or (False, why the dosemu2 tests are skipped)."""
    path = binary()
    if path:
        return True, path
    return False, ("no dosemu2: neither a built one (sh tools/dosemu2.sh, from "
                   "../shared/vendor/dosemu2) nor a dosemu on PATH")


def skip_unless_available(test_case_class):
    """A class decorator: the dosemu2 tests are skipped, saying why, without one."""
    import unittest
    ok, why = available()
    return test_case_class if ok else unittest.skip(why)(test_case_class)


def dosbox_tests(name):
    """The DOSBox tests' module tests/dosbox/<name>.py, loaded under a name of
    its own ("dosbox_" + name): its cases run here too where their class
    names the machine in `machine`, and its helpers serve these tests."""
    import importlib.util
    found = importlib.util.spec_from_file_location(
        "dosbox_" + name, str(SRC / "tests" / "dosbox" / (name + ".py")))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class Bridge(threading.Thread):
    """COM1's pseudo terminal joined to one TCP connection: dosemu2 holds the
    master and makes the slave's name a link at path; the harness opens the
    slave raw, dials the test's listener and copies both ways.  The caller's
    close closes the slave (a hang-up); dosemu2's end closes the socket."""

    def __init__(self, path, port, proc):
        threading.Thread.__init__(self, daemon=True)
        self.path, self.port, self.proc = path, port, proc
        self.fd = None

    def run(self):
        while not os.path.exists(self.path):
            if self.proc.poll() is not None:
                return
            time.sleep(0.01)
        self.fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        sock = socket.create_connection(("127.0.0.1", self.port))
        try:
            self.pump(sock)
        finally:
            sock.close()
            if self.fd is not None:
                os.close(self.fd)

    def pump(self, sock):
        while True:
            r, _, _ = select.select([self.fd, sock], [], [], 0.2)
            if self.fd in r:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    return
                sock.sendall(data)
            if sock in r:
                data = sock.recv(4096)
                if not data:            # the caller hung up
                    os.close(self.fd)
                    self.fd = None
                    return
                os.write(self.fd, data)
            if self.proc.poll() is not None and not r:
                return


class Run(dosbox.EmulatorRun):
    emulator = "dosemu2"

    def __init__(self, image, args="", fixture=None, files=None, stdout=False,
                 screen=True, cls=True, keys=None, stuff=None, serial=None,
                 before=(), after=(), timeout=60, lord=None):
        exe = binary()
        if not exe:
            raise FileNotFoundError(available()[1])
        self.timeout = timeout
        self.top, self.dir, image = run_folder("dosemu-", image, fixture, files)
        tools = _build() / "dos" / "tools"

        def helper(name):
            found = _build() / "dos" / "tests" / name
            shutil.copy(str(found if found.exists() else tools / name), str(self.dir / name))

        helper("SHELL.COM")
        lines = []
        if keys:
            helper("KEYS.COM")
            (self.dir / "_KEYS.BIN").write_bytes(_encode(keys, True))
            lines.append("KEYS.COM _KEYS.BIN")
        if stuff:
            helper("KEYS.COM")
            (self.dir / "_STUFF.BIN").write_bytes(_encode(stuff, False))
            lines.append("KEYS.COM /S _STUFF.BIN")
        for cmd in list(before) + list(after):
            name = cmd.split()[0]
            if ":" not in name:
                helper(name)
        lines += list(before)
        if cls:
            lines.append("cls")
        if lord:
            lines.append("D:")
        lines.append("*" + program_line(image, args, lord, stdout))
        if lord:
            lines.append("C:")
        if screen:
            helper("SCRDUMP.COM")
            lines.append("SCRDUMP.COM _SCREEN.BIN")
        lines += list(after)
        if serial:
            helper("WAIT.COM")          # the line's last bytes, out before dosemu2 ends
            lines.append("WAIT.COM > NUL")
        (self.dir / "_RUN.TXT").write_bytes(("\r\n".join(lines) + "\r\n").encode())
        (self.dir / "USERHOOK.SYS").write_bytes((SHELL_LINE + "\r\n").encode())

        conf = [HDIMAGE % " ".join([str(self.dir)] + ([str(lord)] if lord else [])),
                LAYOUT]
        self.serial = serial
        self.listener = self.bridge = None
        if serial == "pty":
            self.listener = socket.socket()
            self.listener.bind(("127.0.0.1", 0))
            self.listener.listen(1)
            conf.append(COM1 % (self.top / "com1"))
        elif serial is not None:
            raise ValueError("serial: None or 'pty'")
        home = self.top / "home"
        (home / ".dosemu").mkdir(parents=True)
        (home / ".dosemu" / "dosemurc").write_text("\n".join(conf) + "\n")

        env = dict(os.environ, HOME=str(home), TERM="xterm")
        env.pop("XDG_RUNTIME_DIR", None)
        self.log_path = self.top / "console.log"
        master, slave = os.openpty()
        tty.setraw(slave)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            [exe, "-t"], stdin=slave, stdout=slave, stderr=slave,
            cwd=str(self.top), env=env, start_new_session=True)
        os.close(slave)
        self.console = threading.Thread(target=self._drain, args=(master,), daemon=True)
        self.console.start()
        if serial == "pty":
            self.bridge = Bridge(str(self.top / "com1"), self.listener.getsockname()[1], self.proc)
            self.bridge.start()
        self.rc = self.stdout = self.screen = self.rows = None
        self.log = ""

    def _drain(self, master):
        """dosemu2's terminal output, kept as its log (and never left to block it)."""
        with open(str(self.log_path), "wb", buffering=0) as log:
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                log.write(data)
        os.close(master)

    def _release(self):
        if self.listener:
            self.listener.close()

    def wait(self):
        dosbox.EmulatorRun.wait(self)
        self.rc = self.proc.returncode
        return self

    def _collect(self):
        self.console.join(5)
        if self.bridge:
            self.bridge.join(5)
        if self.log_path.exists():
            self.log = self.log_path.read_bytes().decode("latin-1")
        boot = self.top / "home" / ".dosemu" / "boot.log"
        if boot.exists():
            self.log += "\n--- boot.log ---\n" + boot.read_bytes().decode("latin-1")[-4000:]
        out = self._file("_OUT.TXT")
        if out:
            self.stdout = out.read_bytes()
        scr = self._file("_SCREEN.BIN")
        if scr and scr.stat().st_size == 4000:
            self.screen = screen_text(scr.read_bytes())
            self.rows = [r.decode("latin-1").rstrip() for r in self.screen.split(b"\n")[:25]]

    def _file(self, name):
        """A file the DOS side wrote: dosemu2 makes new names lower case."""
        for n in (name, name.lower()):
            if (self.dir / n).exists():
                return self.dir / n
        return None

    def file(self, name):
        """The bytes of a file in C: the DOS side wrote, or None."""
        p = self._file(name)
        return p.read_bytes() if p else None


def start(image, args="", **options):
    return Run(image, args, **options)


def run(image, args="", **options):
    return Run(image, args, **options).wait()
