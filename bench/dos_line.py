#!/usr/bin/env python3
"""dos_line.py -- how much of a serial line ELDERON.EXE keeps up with on a
slow PC: DOSBox at cycles=3000 (about a 386SX) on a nullmodem line at a
speed the "BBS" (tests/POLLECHO.COM) leaves in the UART, and dosemu2 on its
pseudo-terminal line.

    python3 bench/dos_line.py [--rates 2400,19200,57600,115200] [--cycles 3000]
                              [--runs 3] [--media dosbox,dosemu2] [--build DIR]

Per medium and rate it prints, in bytes a second and as a ratio of the line
rate (bit/s / 10) and of the ceiling:
  ceiling   a plain polled echo (POLLECHO.COM: no interrupts, no rings), the
            most any program moves through that line on that machine;
  echo      the sysop's chat (F10) echoing a caller who pastes text at the
            line's rate and honours RTS;
  echo-F9   the same with the local screen switched off (F9): what is left
            is the cost of the line, the rings and the chat loop;
  output    the door's output of a whole screen, the Elderon's house (about
            760 bytes), from its first byte to its last.
Each is the median of the runs.  dosemu2's pty line does not pace, so its
ratios are of 115200 bit/s."""
import argparse
import contextlib
import os
import select
import signal
import statistics
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "lib"))

import dosbox  # noqa: E402
import dosemu  # noqa: E402
import lordvisit as lv  # noqa: E402

PROMPT = b"Your choice"
WINDOW = 64             # bytes in flight: below the receive ring's RTS mark
# DOSBox's nullmodem with its modem lines, sending what the UART sent after
# 1 ms instead of gathering it for 12: the caller's flow control then
# keeps the line busy.
NULLMODEM = "nullmodem server:127.0.0.1 port:{port} usedtr:1 transparent:0 txdelay:1"


class Caller:
    """The far end of COM1.  With lines=True (DOSBox's nullmodem with its
    modem lines) the bytes come with FF xx escapes for the program's RTS and
    DTR, and FF FF for a data byte FFh; a pasting caller waits while RTS is
    down.  Each byte's arrival time is kept."""

    def __init__(self, sock, lines):
        self.sock, self.lines = sock, lines
        self.data, self.times = bytearray(), []
        self.rts, self.pending, self.eof = 1, b"", False

    def pump(self, seconds=0.0):
        end = time.monotonic() + seconds
        while not self.eof:
            left = end - time.monotonic()
            r, _, _ = select.select([self.sock], [], [], max(0.0, min(left, 0.005)))
            if r:
                try:
                    chunk = self.sock.recv(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    self.eof = True
                    return
                self._take(chunk, time.monotonic())
            elif left <= 0:
                return

    def _take(self, chunk, now):
        if not self.lines:
            self.data += chunk
            self.times += [now] * len(chunk)
            return
        buf, i = self.pending + chunk, 0
        while i < len(buf):
            if buf[i] != 0xFF:
                self.data.append(buf[i])
                self.times.append(now)
                i += 1
            elif i + 1 == len(buf):
                break
            else:
                if buf[i + 1] == 0xFF:
                    self.data.append(0xFF)
                    self.times.append(now)
                else:
                    self.rts = buf[i + 1] & 1
                i += 2
        self.pending = buf[i:]

    def until(self, want, start=0, timeout=60):
        end = time.monotonic() + timeout
        while want not in self.data[start:] and not self.eof and time.monotonic() < end:
            self.pump(0.02)
        at = self.data.find(want, start)
        if at < 0:
            raise SystemExit("no %r from the program: %r" % (want, bytes(self.data[-300:])))
        return at + len(want)

    def quiet(self, seconds):
        """Reads until nothing has come for that long."""
        while not self.eof:
            n = len(self.data)
            self.pump(seconds)
            if len(self.data) == n:
                return

    def paste(self, text, cps, want):
        """Sends text at the line's rate (a little more, so that the line
        is never idle for want of bytes), while RTS is up and while less
        than WINDOW bytes of it have not come back, until want bytes have
        come back or nothing has for 3 s.  The window is flow control
        that acts at once, as a modem's RTS does: over an emulator's line
        RTS reaches the caller milliseconds late, and a program that falls
        behind would lose bytes where it should only slow the caller."""
        start, sent, began = len(self.data), 0, time.monotonic()
        last_n, last_t = start, began
        while len(self.data) - start < want and not self.eof:
            due = int((time.monotonic() - began) * cps * 1.05) + 8
            back = len(self.data) - start - self.data.count(b"\n", start)
            n = min(len(text) - sent, due - sent, WINDOW - (sent - back))
            if n > 0 and self.rts:
                self.sock.sendall(text[sent:sent + n])
                sent += n
            self.pump(0.001)
            if len(self.data) != last_n:
                last_n, last_t = len(self.data), time.monotonic()
            elif time.monotonic() - last_t > 3:
                break
        return start

    def rate(self, start, end=None):
        """Bytes a second from the first byte at start to the last before end."""
        end = len(self.data) if end is None else end
        if end - start < 2:
            return 0.0
        span = self.times[end - 1] - self.times[start]
        return (end - start - 1) / span if span > 0 else 0.0


def typed(n):
    """Lines of 60 letters and a CR, as a terminal pastes them."""
    return bytes(13 if i % 61 == 60 else ord("a") + (i * 7) % 26 for i in range(n))


def door_sys(bps):
    door = lv.read(lv.FIXTURE, "DOOR.SYS").split(lv.CRLF)
    door[0], door[1] = b"COM1:", str(bps).encode()
    return lv.CRLF.join(door)


class Medium:
    def __init__(self, name, cycles):
        self.name, self.cycles = name, cycles
        self.dosbox = name == "DOSBox"

    def start(self, image, args, **kw):
        if self.dosbox:
            return dosbox.start(image, args, serial="nullmodem-lines", serial1=NULLMODEM,
                                cycles=self.cycles, timeout=180, **kw)
        return dosemu.start(image, args, serial="pty", timeout=180, **kw)

    def speed(self, bps):
        """The command line that leaves the UART at bps, as a BBS does."""
        return ["POLLECHO.COM %d" % bps]


@contextlib.contextmanager
def caller_of(medium, r):
    """The caller of run r's COM1; the run is killed afterwards."""
    try:
        yield Caller(r.accept(), medium.dosbox)
    finally:
        r.kill()
        r._release()


def module(medium, bps, keys=None):
    """ELDERON.EXE on a remote call at bps, the UART left at that speed."""
    return medium.start("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                        files={"DOOR.SYS": door_sys(bps)}, before=medium.speed(bps),
                        keys=keys, screen=False)


def echo_rate(c, text, want, cps, what):
    start = c.paste(text, cps, len(want))
    if bytes(c.data[start:]) != want:
        raise SystemExit("the %s is not what the caller typed" % what)
    return c.rate(start)


def ceiling(medium, bps, cps, seconds):
    with caller_of(medium, medium.start("tests/POLLECHO.COM", "%d E" % bps,
                                        screen=False, cls=False)) as c:
        c.until(b"READY\r\n")
        text = typed(int(cps * seconds))
        return echo_rate(c, text, text, cps, "polled echo")


def chat_echo(medium, bps, cps, seconds, screen=True):
    keys = [dosbox.pause(30)] + ([] if screen else [dosbox.F9]) + [dosbox.F10]
    with caller_of(medium, module(medium, bps, keys)) as c:
        c.until(b"Mystical Voices are heard...\r\n")
        text = typed(int(cps * seconds))
        return echo_rate(c, text, text.replace(b"\r", b"\r\n"), cps, "chat's echo")


def screens(medium, bps):
    """The house screen's rate, from its clear to its prompt's last byte
    (the key's echo and the look into ELDERON.DAT before it are no output)."""
    with caller_of(medium, module(medium, bps)) as c:
        c.until(PROMPT)
        c.quiet(0.3)
        start = len(c.data)
        c.sock.sendall(b"C")
        c.until(PROMPT, start)
        c.quiet(0.3)
        c.sock.sendall(b"N")
        return c.rate(c.data.index(b"\x1b[2J", start))


def median(f, runs, *args):
    return statistics.median(f(*args) for _ in range(runs))


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))     # the emulators are killed on the way out
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rates", default="2400,19200,57600,115200")
    ap.add_argument("--cycles", default="3000")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=2.0, help="line time of each paste")
    ap.add_argument("--media", default="dosbox,dosemu2", help="dosbox, dosemu2 or both")
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    a = ap.parse_args()
    os.environ["ELDERON_BUILD"] = a.build
    os.environ.setdefault("ELDERON_SRC", TOP)

    media = []
    if "dosbox" in a.media:
        media.append((Medium("DOSBox", a.cycles), [int(x) for x in a.rates.split(",")]))
    if "dosemu2" in a.media:
        ok, why = dosemu.available()
        if ok:
            media.append((Medium("dosemu2", None), [115200]))
        else:
            print("dosemu2 left out: " + why)

    print("%-8s %7s %-8s %9s %7s %8s" % ("medium", "bit/s", "figure", "bytes/s", "of line", "of ceil"))
    for medium, rates in media:
        for bps in rates:
            cps = bps / 10.0
            top = median(ceiling, a.runs, medium, bps, cps, a.seconds)
            rows = [("ceiling", top), ("echo", median(chat_echo, a.runs, medium, bps, cps, a.seconds)),
                    ("echo-F9", median(chat_echo, a.runs, medium, bps, cps, a.seconds, False)),
                    ("output", median(screens, a.runs, medium, bps))]
            for name, v in rows:
                print("%-8s %7d %-8s %9.0f %7.3f %8.3f" % (
                    medium.name if medium.dosbox else "dosemu2", bps, name, v, v / cps,
                    v / top if top else 0.0))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
