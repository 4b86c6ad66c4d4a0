#!/usr/bin/env python3
"""visit_cost.py -- what a visit to the module costs alone and under LORDHOST, side by side.

    python3 bench/visit_cost.py [--runs 3] [--idle 5] [--build DIR]

Plays the same short visit (the module's menu, the mountain, each pause to
the end) to the sim ELDERON started alone on a caller's socket, and to the
one LORDHOST starts from its module list (logged in, to the module, back,
quit), and prints for each: the CPU time of the whole visit and its context
switches (the program and every process it ran, from wait4), the share of a
core used while the caller sits at the module's menu (from the processes'
scheduler statistics), and the time the module's first screen takes from
its first byte to its prompt at 115200 and 57600 bit/s, beside the time the
line itself needs for those bytes.  Each figure is the median of the runs,
and the ratio is LORDHOST's figure over the module's alone.  LORDHOST's own
part of the visit (a login and a quit, no module) is measured too, and the
module's part under LORDHOST is the visit less that.
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "lib"))
os.environ.setdefault("ELDERON_SRC", TOP)

import callerline  # noqa: E402

SCREEN_START = b"\x1b[2J"
PROMPT = b"Your choice"
CRLF = b"\r\n"


class Timed:
    """A socket whose reads note when each byte came."""

    def __init__(self, sock):
        self.sock, self.arrivals, self.total = sock, [], 0     # (host time, bytes received by then)

    def recv(self, n):
        data = self.sock.recv(n)
        self.total += len(data)
        self.arrivals.append((time.monotonic(), self.total))
        return data

    def __getattr__(self, name):
        return getattr(self.sock, name)


class Line(callerline.Line):
    """The caller's end, with the arrival time of every byte kept."""

    def __init__(self, sock):
        callerline.Line.__init__(self, Timed(sock))
        self.arrivals = self.sock.arrivals

    def arrived(self, offset):
        """Host time the byte at offset arrived."""
        return next(t for t, n in self.arrivals if n > offset)

    def screen(self, since):
        """The module's first screen after offset since: bytes and seconds
        from its first byte to its prompt."""
        start = self.got.index(SCREEN_START, since)
        end = self.got.index(PROMPT, start) + len(PROMPT)
        return end - start, self.arrived(end - 1) - self.arrived(start)


def lord_dir(build, bps):
    d = tempfile.mkdtemp(prefix="visit-cost-")
    fixture = os.path.join(TOP, "tests", "fixtures", "lord", "local")
    for name in os.listdir(fixture):
        shutil.copy(os.path.join(fixture, name), d)
    with open(os.path.join(d, "DOOR.SYS"), "rb") as f:
        door = f.read().split(CRLF)
    door[0], door[1] = b"COM1:", str(bps).encode()
    with open(os.path.join(d, "DOOR.SYS"), "wb") as f:
        f.write(CRLF.join(door))
    with open(os.path.join(d, "3RDPARTY.DAT"), "wb") as f:
        f.write(b"ELDERON.EXE DOOR.SYS *\r\n`2The `%Elderon\r\n")
    return d


def start(build, mode, d, bps):
    program = os.path.join(build, "sim", "elderon" if mode == "alone" else "lordhost")
    ours, theirs = socket.socketpair()
    env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
    env.update(PC_COM1="fd:%d" % theirs.fileno(), PC_COM1_BPS=str(bps), PC_CLOCK="2026-03-05T10:00:11")
    proc = subprocess.Popen([program, "DOOR.SYS", "1"], cwd=d, env=env, pass_fds=[theirs.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    theirs.close()
    return proc, Line(ours)


def to_the_menu(mode, line):
    """To the module's menu; the offset the module's part begins at."""
    if mode == "alone":
        if not line.read_until(PROMPT):
            raise SystemExit("the module never showed its menu: %r" % line.got[-300:])
        return 0
    line.type(b"Barak\r", b"warrior?")
    line.type(b" ", b"<MoRE>")
    line.type(b"1", b"What now")
    since = line.mark
    if not line.read_until(PROMPT):
        raise SystemExit("the module never showed its menu under LORDHOST: %r" % line.got[-300:])
    return since


def finish(mode, line):
    line.type(b"G", PROMPT)
    if mode == "alone":
        while line.read_until(b"<MoRE>", timeout=30):
            line.type(b" ", b"<MoRE>")
    else:
        while line.pause_before(b"What now"):
            line.type(b" ", b"<MoRE>")
        line.type(b"Q", b"What now")
    line.rest(timeout=30)


def town_only(build):
    """CPU seconds and context switches of LORDHOST's own part: a login and a quit."""
    d = lord_dir(build, 115200)
    try:
        proc, line = start(build, "host", d, 115200)
        line.type(b"Barak\r", b"warrior?")
        line.type(b" ", b"<MoRE>")
        line.type(b"Q", b"What now")
        line.rest(timeout=30)
        _, status, use = os.wait4(proc.pid, 0)
        proc.returncode = status
        return use.ru_utime + use.ru_stime, use.ru_nvcsw + use.ru_nivcsw
    finally:
        shutil.rmtree(d, True)


def visit(build, mode, bps):
    """CPU seconds, context switches, (screen bytes, screen seconds)."""
    d = lord_dir(build, bps)
    try:
        proc, line = start(build, mode, d, bps)
        since = to_the_menu(mode, line)
        screen = line.screen(since)
        finish(mode, line)
        _, status, use = os.wait4(proc.pid, 0)
        proc.returncode = status
        return use.ru_utime + use.ru_stime, use.ru_nvcsw + use.ru_nivcsw, screen
    finally:
        shutil.rmtree(d, True)


def tree(pid):
    pids = [pid]
    for p in pids:
        try:
            with open("/proc/%d/task/%d/children" % (p, p)) as f:
                pids += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return pids


def cpu_ns(pids):
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/schedstat" % p) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def idle(build, mode, seconds):
    """The share of a core (%) the processes use while the caller waits at the menu."""
    d = lord_dir(build, 115200)
    try:
        proc, line = start(build, mode, d, 115200)
        to_the_menu(mode, line)
        time.sleep(0.5)
        pids = tree(proc.pid)
        before, t0 = cpu_ns(pids), time.monotonic()
        time.sleep(seconds)
        used, took = cpu_ns(pids) - before, time.monotonic() - t0
        proc.terminate()        # a hang-up: the program ends in order and takes its host locks along
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        line.sock.close()
        return used / (took * 1e9) * 100
    finally:
        shutil.rmtree(d, True)


def row(name, alone, host, unit, goal):
    ratio = host / alone if alone else float("inf")
    print("| %s | %s | %s | %.2f | %s |" % (name, unit % alone, unit % host, ratio, goal))


def main():
    ap = argparse.ArgumentParser(description="The cost of a visit to the module, alone and under LORDHOST.")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--idle", type=float, default=5.0, help="seconds measured at the menu")
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    med = statistics.median
    fig = {}
    for mode in ("alone", "host"):
        runs = [visit(build, mode, 115200) for _ in range(a.runs)]
        slow = [visit(build, mode, 57600) for _ in range(a.runs)]
        fig[mode] = dict(
            cpu=med(r[0] for r in runs) * 1000, ctx=med(r[1] for r in runs),
            s115=med(r[2][1] for r in runs), b115=med(r[2][0] for r in runs),
            s576=med(r[2][1] for r in slow), b576=med(r[2][0] for r in slow),
            idle=med(idle(build, mode, a.idle) for _ in range(a.runs)))
    town = [town_only(build) for _ in range(a.runs)]
    own_cpu, own_ctx = med(t[0] for t in town) * 1000, med(t[1] for t in town)
    al, ho = fig["alone"], fig["host"]
    print("%d runs each, medians; the module's first screen is %d bytes (%.3f s of line at 115200, %.3f s at 57600)"
          % (a.runs, al["b115"], al["b115"] * 10 / 115200, al["b576"] * 10 / 57600))
    print("| figure | module alone | under LORDHOST | ratio | goal |")
    print("|---|---|---|---|---|")
    row("CPU of a short visit", al["cpu"], ho["cpu"], "%.1f ms", "at most 2")
    row("CPU, the module's part (less LORDHOST's own %.1f ms)" % own_cpu, al["cpu"], ho["cpu"] - own_cpu,
        "%.1f ms", "")
    row("idle at the module's menu, % of a core", al["idle"], ho["idle"], "%.3f %%", "at most 2")
    row("context switches a visit", al["ctx"], ho["ctx"], "%d", "at most 10")
    row("context switches, the module's part (less LORDHOST's own %d)" % own_ctx, al["ctx"], ho["ctx"] - own_ctx,
        "%d", "")
    row("the first screen at 115200 bit/s", al["s115"], ho["s115"], "%.3f s", "1.0")
    row("the first screen at 57600 bit/s", al["s576"], ho["s576"], "%.3f s", "1.0")


if __name__ == "__main__":
    main()
