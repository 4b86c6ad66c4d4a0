"""ledger_bench.py -- the visit ledger's figures: how long a caller waits for
the Elderon's house (from the C that climbs the mountain to the house's
first line) and for the verdict (from the key after the oracle to the
verdict's first line, the moment the record is saved) with ELDERON.DAT
holding many players, on the sim machine and in DOSBox at a slow PC's
speed.  The player has no record yet, so both lookups read the whole file.

    python3 bench/ledger_bench.py [--build DIR] [--records 0,10000,100000]
                                  [--machines sim,dosbox] [--cycles 3000] [--runs 3]

Prints one line per machine and file size: the median of the runs, in
seconds.  A file of 0 records shows what the rest of the way costs.
"""
import argparse
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SRC, "tests", "lib"))
import callerline  # noqa: E402

FIXTURE = os.path.join(SRC, "tests", "fixtures", "lord", "local")
HOUSE = b"Elderon's House"
VERDICT = b"Ahhh.. my "


def records(n):
    """n records of players numbered from 2 on (repeating past 32001): the
    fixture's player 1 is not among them."""
    one = bytearray(36)
    out = bytearray()
    for i in range(n):
        number = 2 + i % 32000
        one[:32] = (b"Player %d" % number).ljust(32, b"\0")
        one[32:] = struct.pack("<hh", number, 1)
        out += one
    return bytes(out)


def lord_dir(ledger):
    d = tempfile.mkdtemp(prefix="ledger-bench-")
    for name in os.listdir(FIXTURE):
        shutil.copy(os.path.join(FIXTURE, name), d)
    with open(os.path.join(d, "DOOR.SYS"), "rb") as f:
        door = f.read().split(b"\r\n")
    door[0], door[1] = b"COM1:", b"19200"
    with open(os.path.join(d, "DOOR.SYS"), "wb") as f:
        f.write(b"\r\n".join(door))
    with open(os.path.join(d, "ELDERON.DAT"), "wb") as f:
        f.write(ledger)
    return d


def timed_visit(line):
    """Climbs, asks for wisdom and plays the visit out; the two waits in seconds."""
    line.wait = 600
    line.type(b"C", b"Your choice")
    start = time.monotonic()
    if not line.read_until(HOUSE):
        raise RuntimeError("no house: %r" % line.got[-300:])
    door = time.monotonic() - start
    line.type(b"W", b"Speaking to the Elderon")
    line.type(b" ", b"<MoRE>")
    start = time.monotonic()
    if not line.read_until(VERDICT):
        raise RuntimeError("no verdict: %r" % line.got[-300:])
    verdict = time.monotonic() - start
    while line.read_until(b"<MoRE>", timeout=120):
        line.type(b" ", b"<MoRE>")
    line.rest(timeout=30)
    return door, verdict


def sim_run(build, d, cycles):
    env = dict(os.environ)
    for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_COM1", "PC_INT14", "PC_SCREEN"):
        env.pop(k, None)
    ours, theirs = socket.socketpair()
    env["PC_COM1"] = "fd:%d" % theirs.fileno()
    proc = subprocess.Popen([os.path.join(build, "sim", "elderon"), "DOOR.SYS", "1"], cwd=d,
                            env=env, pass_fds=[theirs.fileno()], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    theirs.close()
    try:
        return timed_visit(callerline.Line(ours))
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()


def dosbox_run(build, d, cycles):
    os.environ["ELDERON_BUILD"] = build
    import dosbox
    r = dosbox.start(os.path.join(build, "dos", "ELDERON.EXE"), "DOOR.SYS 1", fixture=d,
                     serial="nullmodem", cycles=str(cycles), timeout=900, screen=False)
    try:
        sock = r.accept()
        got = timed_visit(callerline.Line(sock))
        r.wait()
        return got
    finally:
        r.kill()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(SRC, "build"))
    ap.add_argument("--records", default="0,10000,100000")
    ap.add_argument("--machines", default="sim,dosbox")
    ap.add_argument("--cycles", default="3000")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    runners = {"sim": sim_run, "dosbox": dosbox_run}
    print("%-12s %8s %8s  %11s %11s" % ("machine", "records", "file KB", "to house s", "verdict s"))
    for machine in a.machines.split(","):
        for n in (int(x) for x in a.records.split(",")):
            ledger = records(n)
            doors, verdicts = [], []
            for _ in range(a.runs):
                d = lord_dir(ledger)
                try:
                    door, verdict = runners[machine](build, d, a.cycles)
                finally:
                    shutil.rmtree(d, True)
                doors.append(door)
                verdicts.append(verdict)
            name = machine if machine == "sim" else "%s@%s" % (machine, a.cycles)
            print("%-12s %8d %8d  %11.3f %11.3f" % (name, n, len(ledger) // 1024,
                                                   statistics.median(doors),
                                                   statistics.median(verdicts)), flush=True)


if __name__ == "__main__":
    main()
