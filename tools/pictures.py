"""pictures.py -- draws release/pictures/sysop.png and caller.png from one
remote visit on the sim machine: the sysop's screen as the machine left it
(PC_SCREEN), and the caller's screen as an 80x25 ANSI terminal shows the
bytes the caller received on COM1 (pyte plays them), both drawn in the PC's
CP437 font and 16 colours by ansilove.

    python3 tools/pictures.py [BUILD_DIR]     (tools/pictures.sh sets it all up)
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import pyte

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "lib"))
import lordvisit as lv  # noqa: E402

OUT = os.path.join(TOP, "release", "pictures")
# The terminal's colour names as PC colour numbers.
PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5,
             "brown": 6, "white": 7}


def worthy_clock(lead):
    """A machine start time lead seconds before four seconds whose draws all
    give a worthy verdict, so the pictures show a gift."""
    s = next(s for s in range(10 * 3600, 86400)
             if all(lv.draw(t) % 50 + 1 <= lv.WORTHY_MAX for t in range(s, s + 4)))
    s -= lead
    return "2026-03-05T%02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)


class Caller:
    def __init__(self, sock):
        self.sock, self.got, self.mark = sock, b"", 0

    def read_until(self, want, timeout=20):
        end = time.time() + timeout
        while want not in self.got[self.mark:] and time.time() < end:
            r, _, _ = select.select([self.sock], [], [], 0.1)
            if r:
                data = self.sock.recv(65536)
                if not data:
                    break
                self.got += data
        return want in self.got[self.mark:]

    def type(self, keys, after):
        if not self.read_until(after):
            raise SystemExit("pictures.py: no %r from the machine" % after)
        self.mark = len(self.got)
        self.sock.sendall(keys)


def visit(build, lord, lead):
    """Plays Barak's visit as a caller on COM1; returns (caller's bytes, screen
    dump), or None when the verdict came outside the worthy seconds."""
    door = lv.read(lv.FIXTURE, "DOOR.SYS").split(lv.CRLF)
    door[0], door[1] = b"COM1:", b"19200"
    with open(os.path.join(lord, "DOOR.SYS"), "wb") as f:
        f.write(lv.CRLF.join(door))
    for name in ("INFO.1", "ELDERON.CFG"):
        shutil.copy(os.path.join(lv.FIXTURE, name), lord)
    dump = os.path.join(lord, "screen.dump")
    ours, theirs = socket.socketpair()
    env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
    env.update(PC_COM1="fd:%d" % theirs.fileno(), PC_SCREEN=dump, PC_CLOCK=worthy_clock(lead))
    proc = subprocess.Popen([os.path.join(build, "sim", "elderon"), "DOOR.SYS", "1"],
                            cwd=lord, env=env, pass_fds=[theirs.fileno()],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    theirs.close()
    c = Caller(ours)
    c.type(b"C", b"Your choice")
    c.type(b"W", b"Speaking to the Elderon")
    while c.read_until(b"<MoRE>", timeout=5):
        c.type(b" ", b"<MoRE>")
    c.read_until(b"Back to Town\r\n", timeout=30)
    rc = proc.wait(timeout=30)
    ours.close()
    if rc != 0 or b"Back to Town" not in c.got:
        raise SystemExit("pictures.py: the visit ended with %d: %r" % (rc, c.got[-200:]))
    if b"says that you are worthy!" not in c.got:
        return None
    with open(dump, "rb") as f:
        return c.got, f.read()


def screen_bin(dump):
    """The PC_SCREEN dump as the 4000 bytes of video memory: character, attribute."""
    rows = dump.split(b"\n")
    cells = bytearray()
    for r in range(25):
        attrs = bytes.fromhex(rows[25 + r].decode())
        for c in range(80):
            cells += bytes((rows[r][c], attrs[c]))
    return bytes(cells)


def caller_bin(got):
    """The caller's 80x25 screen after the visit, as video memory."""
    screen = pyte.Screen(80, 25)
    pyte.Stream(screen).feed(got.decode("cp437"))
    cells = bytearray()
    for r in range(25):
        for c in range(80):
            ch = screen.buffer[r][c]
            fg = PC_COLOUR.get(ch.fg, 7) | (8 if ch.bold else 0)
            bg = PC_COLOUR.get(ch.bg, 0)
            if ch.reverse:
                fg, bg = bg, fg
            cells += ch.data.encode("cp437", "replace")[:1] or b" "
            cells.append(bg << 4 | fg)
    return bytes(cells)


def render(source, png, *options):
    subprocess.run(["ansilove", "-q", *options, "-o", png, source], check=True)
    print("pictures.py: %s" % os.path.relpath(png, TOP))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build"))
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="pictures-")
    try:
        seen = next(filter(None, (visit(build, work, lead) for lead in (1, 2, 0, 3))), None)
        if not seen:
            raise SystemExit("pictures.py: no visit was found worthy")
        got, dump = seen
        for name, cells in (("sysop", screen_bin(dump)), ("caller", caller_bin(got))):
            source = os.path.join(work, name.upper() + ".BIN")
            with open(source, "wb") as f:
                f.write(cells)
            render(source, os.path.join(OUT, name + ".png"), "-c", "80")
    finally:
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
