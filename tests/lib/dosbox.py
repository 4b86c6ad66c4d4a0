"""dosbox.py -- runs a real-mode image in DOSBox, headless, and collects what it left.

    import dosbox
    r = dosbox.run("ELDERON.EXE", "DOOR.SYS 1", fixture=FIXTURE_DIR, stdout=True)
    r.rc            exit code of the program (int)
    r.stdout        bytes the program wrote to standard output (stdout=True)
    r.screen        the text screen after the run, in the sim's PC_SCREEN format:
                    25 rows of 80 CP437 characters, each ended by LF, then 25
                    rows of 80 attributes as two hex digits each, ended by LF
    r.rows          the 25 character rows as str (latin-1, trailing blanks cut)
    r.dir           pathlib.Path of the folder mounted as C: (the fixture's copy)
    r.log           what DOSBox printed

run(image, args="", **options) runs to the end and returns the result.
start(image, args="", **options) returns at once; then r.accept() / r.connect()
for the serial peer and r.wait() for the result.

image:      a path, or a name under $ELDERON_BUILD/dos (ELDERON.EXE, tests/SEAM.COM)
args:       the command line tail
fixture:    a folder copied into a fresh temp folder that becomes C: (the image
            is copied there too, under its own name); files: {name: bytes} to add
stdout:     True redirects standard output to a file, returned as r.stdout
screen:     True (default) dumps the text screen after the program
cls:        True (default) clears the screen before the program
keys:       local keys served through int 16h as the program asks for them,
            any number; stuff: the same, put into the BIOS buffer beforehand
            with int 16h AH=05h (at most 15).  A list of: str (each character
            typed, with its scan code), int (a BIOS key code, scan << 8 | char,
            e.g. dosbox.F8), or dosbox.pause(ticks) and dosbox.CTRL_BREAK
            (keys only)
serial:     None, "nullmodem" (DOSBox connects COM1 to a listener of ours when
            the program raises DTR; r.accept() gives the socket),
            "nullmodem-lines" (the same, with the modem lines carried as FF xx
            escapes both ways: bit 0 RTS/CTS, bit 1 DTR/DSR; FF FF is 0xFF) or "modem"
            (DOSBox's modem listens; r.connect() dials in, with a real
            carrier drop when the socket closes, once the program that
            answers, ANSWER.COM or tests/MODEM.COM, has made C:\\_ANSWER.RDY:
            the modem drops a call that comes before) or "nullmodem-server" (DOSBox
            listens; r.connect() dials in; DCD never rises)
serial1:    the serial1= setting to use for that wiring instead of the harness's
            own, with {port} where the test's port goes (a sysop's line);
            without serial, a setting that needs no peer (dummy)
before:     command lines run before the program, after: after it (and after
            the screen dump); a line's first word names a helper program
            under $ELDERON_BUILD/dos/tests or dos/tools, copied to C: (e.g.
            "ANSWER.COM", "FOSSIL.COM"); with a serial wiring, DOSBox then stays
            up a second and a half (tests/WAIT.COM) before it exits, since its
            line passes the last bytes the UART sent on a little later
timeout:    seconds of host time before the run is killed (raises Timeout)
cycles:     the [cpu] cycles setting (default "max")

A run that DOSBox ends with "Exit to error" raises DOSBoxError.  Each run
has its own folder, config and ports, so several may go at once.  Set
ELDERON_KEEP=1 to keep the run folders for a look afterwards.
"""
import atexit
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import ports

F1, F2, F3, F4, F5, F6, F7, F8, F9, F10 = (s << 8 for s in range(0x3B, 0x45))
UP, DOWN, LEFT, RIGHT = 0x4800, 0x5000, 0x4B00, 0x4D00
ALT_X = 0x2D00
ENTER, ESC, BACKSPACE = 0x1C0D, 0x011B, 0x0E08
CTRL_BREAK = 0xFFFE     # keys only: KEYS.COM does what the keyboard's interrupt does

_ROWS = ("1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm")
_ROW_SCAN = (0x02, 0x10, 0x1E, 0x2C)
_SPECIAL = {"\r": 0x1C, "\n": 0x1C, "\x1b": 0x01, "\b": 0x0E, "\t": 0x0F, " ": 0x39}


class DOSBoxError(Exception):
    pass


class Timeout(Exception):
    pass


class _Pause:
    def __init__(self, ticks):
        self.ticks = ticks


def pause(ticks):
    """A pause in a key script: no scripted key for that many timer ticks."""
    return _Pause(ticks)


def key_code(ch):
    """The BIOS key code of a typed character (US layout; unknown: scan 0)."""
    c = ord(ch)
    low = ch.lower()
    scan = _SPECIAL.get(ch, 0)
    for row, base in zip(_ROWS, _ROW_SCAN):
        if low in row:
            scan = base + row.index(low)
    if ch == "\n":
        c = 13
    return scan << 8 | c


def _encode(script, pauses):
    words = []
    for item in script:
        if isinstance(item, str):
            words += [key_code(ch) for ch in item]
        elif isinstance(item, _Pause):
            if not pauses:
                raise ValueError("pause() needs keys=, not stuff=")
            words += [0xFFFF, item.ticks & 0xFFFF]
        elif item == CTRL_BREAK and not pauses:
            raise ValueError("CTRL_BREAK needs keys=, not stuff=")
        else:
            words.append(item & 0xFFFF)
    return b"".join(w.to_bytes(2, "little") for w in words)


def _rc_batch():
    lines = ["@ECHO OFF", "SET RC=0"]
    lines += ["IF ERRORLEVEL %d SET RC=%d" % (n, n) for n in range(1, 256)]
    lines.append("ECHO %RC%>C:\\_RC.TXT")
    return "\r\n".join(lines) + "\r\n"


def program_line(image, args, lord, stdout):
    """The line that runs the program: by its path on C: when the LORD
    directory on D: is the current one, its output to C:\\_OUT.TXT if kept."""
    line = ("%s%s %s" % ("C:\\" if lord else "", image.name, args)).strip()
    return line + " > C:\\_OUT.TXT" if stdout else line


def _build():
    return pathlib.Path(os.environ.get("ELDERON_BUILD", "build"))


def screen_text(cells):
    """The PC_SCREEN text of 4000 bytes of B800h (character, attribute pairs)."""
    out = bytearray()
    for row in range(25):
        out += bytes(cells[(row * 80 + col) * 2] for col in range(80)) + b"\n"
    for row in range(25):
        out += "".join("%02X" % cells[(row * 80 + col) * 2 + 1] for col in range(80)).encode() + b"\n"
    return bytes(out)


def run_folder(prefix, image, fixture=None, files=None):
    """A run's own folder (kept after the process only with ELDERON_KEEP=1) and
    its C: inside it, "c": the fixture's copy, the files and the image (a
    path, or a name under $ELDERON_BUILD/dos).  Returns (top, c, image)."""
    image = pathlib.Path(image)
    if not image.is_absolute() and not image.exists():
        image = _build() / "dos" / image
    if not image.exists():
        raise FileNotFoundError(str(image))
    top = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    if not os.environ.get("ELDERON_KEEP"):
        atexit.register(shutil.rmtree, str(top), True)
    c = top / "c"
    if fixture:
        shutil.copytree(str(fixture), str(c))
    else:
        c.mkdir()
    for name, data in (files or {}).items():
        (c / name).write_bytes(data)
    shutil.copy(str(image), str(c / image.name))
    return top, c, image


class EmulatorRun:
    """What a run of either emulator shares: its time left, the listener a
    caller comes in by, its kill, and its wait, which reads back what the
    run left (_collect) and lets the run go of its line (_release)."""
    emulator = "DOSBox"

    def _left(self):
        return max(0.1, self.timeout - (time.monotonic() - self.started))

    def accept(self, timeout=None):
        """The caller's socket: the one the emulator connects, or the one
        joined to its COM1."""
        self.listener.settimeout(timeout if timeout is not None else self._left())
        conn, _ = self.listener.accept()
        return conn

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()

    def wait(self):
        """Waits for the emulator to end and reads what the run left; returns self."""
        try:
            self.proc.wait(self._left())
        except subprocess.TimeoutExpired:
            self.kill()
            self._collect()
            raise Timeout("%s still running after %ss; log:\n%s" % (
                self.emulator, self.timeout, self.log[-6000:]))
        finally:
            self._release()
        self._collect()
        return self


class Run(EmulatorRun):
    def __init__(self, image, args="", fixture=None, files=None, stdout=False,
                 screen=True, cls=True, keys=None, stuff=None, serial=None,
                 before=(), after=(), timeout=60, cycles="max", serial1=None, lord=None):
        self.timeout = timeout
        self.top, self.dir, image = run_folder("dosbox-", image, fixture, files)
        tools = _build() / "dos" / "tools"
        (self.dir / "_RC.BAT").write_bytes(_rc_batch().encode())

        auto = ["@ECHO OFF", 'MOUNT C "%s" > NUL' % self.dir, "C:"]
        if lord:                # a LORD directory of the host's, shared with other runs
            auto.append('MOUNT D "%s" > NUL' % lord)
        if keys:
            shutil.copy(str(tools / "KEYS.COM"), str(self.dir / "_KEYS.COM"))
            (self.dir / "_KEYS.BIN").write_bytes(_encode(keys, True))
            auto.append("_KEYS.COM _KEYS.BIN")
        if stuff:
            shutil.copy(str(tools / "KEYS.COM"), str(self.dir / "_KEYS.COM"))
            (self.dir / "_STUFF.BIN").write_bytes(_encode(stuff, False))
            auto.append("_KEYS.COM /S _STUFF.BIN")
        for cmd in list(before) + list(after):
            name = cmd.split()[0]
            helper = _build() / "dos" / "tests" / name
            if not helper.exists():
                helper = tools / name
            shutil.copy(str(helper), str(self.dir / name))
        auto += list(before)
        if cls:
            auto.append("CLS")
        if lord:
            auto.append("D:")
        auto.append(program_line(image, args, lord, stdout))
        auto.append("CALL C:\\_RC.BAT")
        if lord:
            auto.append("C:")
        if screen:
            shutil.copy(str(tools / "SCRDUMP.COM"), str(self.dir / "_SCRDUMP.COM"))
            auto.append("_SCRDUMP.COM _SCREEN.BIN")
        auto += list(after)
        if serial:
            shutil.copy(str(_build() / "dos" / "tests" / "WAIT.COM"), str(self.dir / "_WAIT.COM"))
            auto.append("_WAIT.COM > NUL")
        auto.append("EXIT")

        self.serial = serial
        self.listener = None
        self.port = None
        if serial in ("nullmodem", "nullmodem-lines"):
            self.listener = socket.socket()
            self.listener.bind(("127.0.0.1", 0))
            self.listener.listen(1)
            self.port = self.listener.getsockname()[1]
            com1 = "nullmodem server:127.0.0.1 port:%d usedtr:1 transparent:%d" % (
                self.port, serial == "nullmodem")
        elif serial == "nullmodem-server":
            self.port = ports.reserve()
            com1 = "nullmodem port:%d transparent:1" % self.port
        elif serial == "modem":
            self.port = ports.reserve()
            com1 = "modem listenport:%d" % self.port
        elif serial is None:
            com1 = "disabled"
        else:
            raise ValueError("serial: None, 'nullmodem', 'nullmodem-lines', 'nullmodem-server' or 'modem'")
        if serial1:             # without serial: a line with no peer of ours (dummy)
            com1 = serial1.format(port=self.port)

        conf = "\n".join([
            "[sdl]", "fullscreen=false", "usescancodes=false",
            "[dosbox]", "memsize=16", "machine=svga_s3",
            "[render]", "frameskip=0",
            "[cpu]", "core=auto", "cycles=%s" % cycles,
            "[mixer]", "nosound=true",
            "[speaker]", "pcspeaker=false",
            "[serial]", "serial1=%s" % com1, "serial2=disabled",
            "[dos]", "xms=true", "ems=false",
            "[autoexec]"] + auto) + "\n"
        if len("\n".join(auto)) > 3500:
            raise ValueError("autoexec too long")
        conf_path = self.top / "dosbox.conf"
        conf_path.write_text(conf)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   HOME=str(self.top))
        self.log_path = self.top / "dosbox.log"
        self.started = time.monotonic()
        with open(str(self.log_path), "wb") as log:
            self.proc = subprocess.Popen(
                ["dosbox", "-conf", str(conf_path), "-noconsole"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                cwd=str(self.top), env=env, start_new_session=True)
        self.rc = self.stdout = self.screen = self.rows = None
        self.log = ""

    def connect(self, timeout=None):
        """modem, nullmodem-server: dial DOSBox; retried until it listens.
        A modem is dialled only once its call will be answered."""
        end = time.monotonic() + (timeout if timeout is not None else self._left())
        while self.serial == "modem" and not (self.dir / "_ANSWER.RDY").exists():
            if time.monotonic() > end or self.proc.poll() is not None:
                raise Timeout("no program answers DOSBox's modem; log:\n" + self.log_path.read_text("latin-1"))
            time.sleep(0.05)
        while True:
            try:
                return socket.create_connection(("127.0.0.1", self.port), timeout=5)
            except OSError:
                if time.monotonic() > end or self.proc.poll() is not None:
                    raise
                time.sleep(0.1)

    def _release(self):
        if self.listener:
            self.listener.close()
        elif self.port:
            ports.release(self.port)

    def wait(self):
        EmulatorRun.wait(self)
        if "Exit to error" in self.log:
            raise DOSBoxError(self.log)
        return self

    def _collect(self):
        self.log = self.log_path.read_bytes().decode("latin-1")
        rc = self.dir / "_RC.TXT"
        if rc.exists():
            self.rc = int(rc.read_text().strip() or "0")
        out = self.dir / "_OUT.TXT"
        if out.exists():
            self.stdout = out.read_bytes()
        scr = self.dir / "_SCREEN.BIN"
        if scr.exists() and scr.stat().st_size == 4000:
            self.screen = screen_text(scr.read_bytes())
            self.rows = [r.decode("latin-1").rstrip() for r in self.screen.split(b"\n")[:25]]

    def file(self, name):
        """The bytes of a file in C:, or None (dosemu.py's runs have the same)."""
        p = self.dir / name
        return p.read_bytes() if p.exists() else None


def start(image, args="", **options):
    return Run(image, args, **options)


def run(image, args="", **options):
    return Run(image, args, **options).wait()
