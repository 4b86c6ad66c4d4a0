#!/usr/bin/env python3
"""lordnode.py EMULATOR LINE NODE -- LORD for one call of a BBS, in DOSBox or
dosemu2; lordnode-dosbox.sh and lordnode-dosemu.sh run it.

LINE is port:N (the BBS's TCP port on 127.0.0.1, a new one for each call) or
stdio (the BBS's pty is standard input and output).  LORD_DIR is LORD's
directory (drive C:), DROP_DIR the BBS's drop files (D:), LORD_CMD the DOS
command that starts LORD for the node, %N standing for the node.  The
emulator's COM1 is joined to the line through this program, which ends the
emulator when the command has ended and exits with the command's exit code.

The BBS's first SIGHUP or SIGTERM (or the line's end) is the caller's
hang-up: the emulated PC's modem lines fall (under dosemu2 DCD, DSR and CTS;
DOSBox's nullmodem carries DSR and CTS alone, and keeps DCD up), so the
program on COM1 ends its visit in order; the emulator is ended only if it
has not ended 30 seconds later, and a second signal ends it at once.
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

GRACE = 30              # seconds the emulator has after a hang-up
DRAIN = 1.0             # quiet seconds on the line before DOSBox is ended
NOT_RUN = 1             # the exit code when the command's own is not known
USERHOOK = "SHELL=C:\\SHELL.COM E:\\LORDNODE.TXT"


def fail(text):
    sys.stderr.write("lordnode: %s\n" % text)
    sys.exit(NOT_RUN)


def folder(name):
    path = os.environ.get(name)
    if not path or not os.path.isdir(path):
        fail("%s must name a folder" % name)
    return os.path.abspath(path)


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


class Caller:
    """The BBS's side of the line: a TCP connection or standard input and output."""

    def __init__(self, line):
        self.saved = None
        if line == "stdio":
            self.rfd, self.wfd = 0, 1
            if os.isatty(0):
                self.saved = termios.tcgetattr(0)
                tty.setraw(0)
        elif line.startswith("port:") and line[5:].isdigit():
            try:
                self.sock = socket.create_connection(("127.0.0.1", int(line[5:])), timeout=10)
            except OSError as e:
                fail("cannot connect to 127.0.0.1 port %s: %s" % (line[5:], e.strerror))
            self.sock.settimeout(None)
            self.rfd = self.wfd = self.sock.fileno()
        else:
            fail("LINE must be port:N or stdio")

    def read(self):
        try:
            return os.read(self.rfd, 65536)
        except OSError:
            return b""

    def write(self, data):
        try:
            write_all(self.wfd, data)
        except OSError:
            pass

    def restore(self):
        if self.saved:
            termios.tcsetattr(0, termios.TCSADRAIN, self.saved)


class Dosbox:
    """COM1 a nullmodem that connects to us when the PC raises DTR, its line
    states carried as FF xx (bit 0 RTS/CTS, bit 1 DTR/DSR; FF FF a data
    byte FFh); the command's exit code written by a batch to E:."""

    def __init__(self, tmp, lord, drop, cmd):
        self.tmp = tmp
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.conn = None
        self.escape = False
        ladder = ["IF ERRORLEVEL %d SET RC=%d" % (n, n) for n in range(256)]
        with open(os.path.join(tmp, "RUN.BAT"), "w", newline="\r\n") as f:
            # CALL: a batch such as LORD.BAT comes back to the lines after it
            f.write("\n".join(["@ECHO OFF", "C:", "CALL " + cmd] + ladder +
                              ["ECHO %RC%>E:\\RC.TXT", ""]))
        conf = os.path.join(tmp, "dosbox.conf")
        with open(conf, "w") as f:
            f.write("\n".join([
                "[cpu]", "cycles=max", "[mixer]", "nosound=true", "[speaker]", "pcspeaker=false",
                "[serial]", "serial1=nullmodem server:127.0.0.1 port:%d transparent:0 usedtr:1"
                % self.listener.getsockname()[1],
                "[autoexec]", 'mount c "%s"' % lord, 'mount d "%s"' % drop,
                'mount e "%s"' % tmp, "E:\\RUN.BAT", ""]))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=tmp)
        with open(os.path.join(tmp, "dosbox.log"), "wb") as log:
            self.proc = start([os.environ.get("DOSBOX", "dosbox"), "-conf", conf, "-noconsole"],
                              stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                              cwd=tmp, env=env)

    def fds(self):
        return [self.conn.fileno() if self.conn else self.listener.fileno()]

    def readable(self, fd):
        """Bytes for the caller; None when the line has gone."""
        if not self.conn:
            self.conn = self.listener.accept()[0]
            return b""
        try:
            data = self.conn.recv(65536)
        except OSError:
            data = b""
        if not data:
            return None
        out = bytearray()
        for b in data:
            if self.escape:
                self.escape = False
                if b == 0xFF:
                    out.append(b)       # a line state otherwise: not the caller's
            elif b == 0xFF:
                self.escape = True
            else:
                out.append(b)
        return bytes(out)

    def send(self, data):
        if self.conn:
            try:
                self.conn.sendall(data.replace(b"\xff", b"\xff\xff"))
            except OSError:
                pass            # DOSBox has gone: its result tells the rest

    def hang_up(self):
        if self.conn:
            try:
                self.conn.sendall(b"\xff\x00")  # CTS and DSR down
            except OSError:
                pass

    def result(self):
        """The command's exit code once it has ended, else None."""
        try:
            with open(os.path.join(self.tmp, "RC.TXT")) as f:
                text = f.read()
        except OSError:
            return NOT_RUN if self.proc.poll() is not None else None
        return int(text.strip()) if text.endswith("\n") and text.strip().isdigit() else None

    def end(self):
        end_process(self.proc)


class Dosemu:
    """COM1 a pty of dosemu2's whose far end we hold; closing it drops DCD,
    DSR and CTS.  The kernel's shell is SHELL.COM, which runs the command
    written to E: and ends dosemu2 with its exit code."""

    def __init__(self, tmp, lord, drop, cmd):
        if not [n for n in os.listdir(lord) if n.upper() == "SHELL.COM"]:
            fail("no SHELL.COM in %s (it comes in ELDERON.ZIP)" % lord)
        hook = [n for n in os.listdir(lord) if n.upper() == "USERHOOK.SYS"]
        if not hook:
            with open(os.path.join(lord, "USERHOOK.SYS"), "w", newline="\r\n") as f:
                f.write(USERHOOK + "\n")
        else:
            with open(os.path.join(lord, hook[0]), encoding="latin-1") as f:
                if USERHOOK.upper() not in [l.strip().upper() for l in f]:
                    fail("%s must hold the line %s" % (os.path.join(lord, hook[0]), USERHOOK))
        with open(os.path.join(tmp, "LORDNODE.TXT"), "w", newline="\r\n") as f:
            f.write("*%s\n" % cmd)
        home = os.path.join(tmp, "home")
        os.makedirs(os.path.join(home, ".dosemu"))
        self.com1 = os.path.join(tmp, "com1")
        with open(os.path.join(home, ".dosemu", "dosemurc"), "w") as f:
            f.write('$_hdimage = "%s %s %s +1"\n$_layout = "us"\n$_com1 = "pts %s"\n'
                    % (lord, drop, tmp, self.com1))
        exe = os.environ.get("ELDERON_DOSEMU") or shutil.which("dosemu")
        if not exe:
            fail("no dosemu2: set ELDERON_DOSEMU or put dosemu on PATH")
        env = dict(os.environ, HOME=home, TERM="xterm")
        env.pop("XDG_RUNTIME_DIR", None)
        master, slave = pty.openpty()   # its console: never the caller's line
        tty.setraw(slave)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.console = master
        self.proc = start([exe, "-t"], stdin=slave, stdout=slave, stderr=slave, cwd=tmp, env=env)
        os.close(slave)
        self.line = None

    def fds(self):
        if self.line is None and os.path.exists(self.com1):
            self.line = os.open(self.com1, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(self.line)
        return [self.console] + ([self.line] if self.line is not None else [])

    def readable(self, fd):
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if fd == self.console:
            if not data:
                os.close(self.console)
                self.console = -1
            return b""          # the PC's screen stays with the emulator
        if not data:            # dosemu2 has ended
            self.hang_up()
            return None
        return data

    def send(self, data):
        if self.line is not None and self.line >= 0:
            try:
                write_all(self.line, data)
            except OSError:
                pass            # dosemu2 has gone: its result tells the rest

    def hang_up(self):
        if self.line is not None and self.line >= 0:
            os.close(self.line)
        self.line = -1          # never opened again

    def result(self):
        rc = self.proc.poll()
        return None if rc is None else (rc if rc >= 0 else NOT_RUN)

    def end(self):
        end_process(self.proc)


def start(args, **how):
    """The emulator, in a session of its own: a signal the BBS sends to the
    script's process group is the script's to turn into a hang-up."""
    try:
        return subprocess.Popen(args, start_new_session=True, **how)
    except OSError as e:
        fail("cannot run %s: %s" % (args[0], e.strerror))


def end_process(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
    proc.wait()


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("dosbox", "dosemu") or not sys.argv[3].isdigit():
        fail("usage: lordnode-dosbox.sh LINE NODE  or  lordnode-dosemu.sh LINE NODE")
    kind, line, node = sys.argv[1:]
    lord, drop = folder("LORD_DIR"), folder("DROP_DIR")
    cmd = os.environ.get("LORD_CMD", "")
    if not cmd:
        fail("LORD_CMD must say how LORD starts, %N standing for the node")
    cmd = cmd.replace("%N", node)

    signals = []
    wake_r, wake_w = os.pipe()
    os.set_blocking(wake_w, False)

    def heard(sig, frame):
        signals.append(sig)
        try:
            os.write(wake_w, b"s")
        except OSError:
            pass
    signal.signal(signal.SIGHUP, heard)
    signal.signal(signal.SIGTERM, heard)
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    caller = Caller(line)
    tmp = tempfile.mkdtemp(prefix="lordnode%s-" % node)
    emu = None
    try:
        emu = (Dosbox if kind == "dosbox" else Dosemu)(tmp, lord, drop, cmd)
        rc = serve(caller, emu, signals, wake_r)
    finally:
        if emu:
            emu.end()
        caller.restore()
        shutil.rmtree(tmp, True)
    sys.exit(rc)


def serve(caller, emu, signals, wake_r):
    hung_up = None              # the moment the caller was gone
    line_gone = False           # the emulator's end of the line closed
    heard_from_pc = time.monotonic()
    while True:
        rc = emu.result()
        # the UART's last bytes come on the line a little after the program
        # wrote them: the emulator is ended once its line is quiet a while
        if rc is not None and (line_gone or time.monotonic() - heard_from_pc > DRAIN):
            return rc
        if len(signals) > 1 or (hung_up and time.monotonic() - hung_up > GRACE):
            emu.end()
            rc = emu.result()
            return NOT_RUN if rc is None else rc
        if signals and hung_up is None:
            hung_up = time.monotonic()
            emu.hang_up()
        watched = emu.fds() + [wake_r] + ([caller.rfd] if hung_up is None else [])
        ready, _, _ = select.select([fd for fd in watched if fd >= 0], [], [], 0.1)
        for fd in ready:
            if fd == wake_r:
                os.read(wake_r, 64)
            elif fd == caller.rfd and hung_up is None:
                data = caller.read()
                if data:
                    emu.send(data)
                else:                   # the BBS closed the line: a hang-up
                    hung_up = time.monotonic()
                    emu.hang_up()
            else:
                data = emu.readable(fd)
                if data is None:
                    line_gone = True
                elif data:
                    heard_from_pc = time.monotonic()
                    if hung_up is None:
                        caller.write(data)


if __name__ == "__main__":
    main()
