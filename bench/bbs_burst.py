#!/usr/bin/env python3
"""bbs_burst.py -- a burst of callers at the BBS in a box, all at once.

    python3 bench/bbs_burst.py [--callers 200] [--cores 2] [--build DIR]

Starts tools/bbs.py with a node for each caller, pinned with its nodes to the
first CORES processors, connects every caller in one go and prints how long
each waited for the host's first prompt ("What is your name, warrior?"): the
share greeted within a second, the median, the 90th percentile and the
longest wait, the callers never greeted within 20 s, and the CPU time the
BBS and its nodes used from the burst until the last node had hung up (the
BBS ends each call with SIGTERM, a lost carrier to the node).
"""
import argparse
import os
import re
import resource
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import shutil
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROMPT = b"warrior?"


def start_board(callers, cores, build, lord):
    def pin():
        os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:cores]))
    proc = subprocess.Popen(
        [sys.executable, os.path.join(TOP, "tools", "bbs.py"), "--port", "0", "--nodes", str(callers),
         "--lord", lord, "--build", build],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=pin)
    while True:
        line = proc.stdout.readline().decode()
        if not line:
            sys.exit("the BBS did not start")
        m = re.search(r"telnet localhost (\d+)", line)
        if m:
            return proc, int(m.group(1))


def burst(port, callers, limit=20.0):
    sel = selectors.DefaultSelector()
    socks, got, started, greeted = [], {}, {}, {}
    for i in range(callers):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        started[i] = time.monotonic()
        got[i] = b""
        socks.append(s)
        sel.register(s, selectors.EVENT_READ, i)
    end = time.monotonic() + limit
    while len(greeted) < callers and time.monotonic() < end:
        for key, _ in sel.select(timeout=0.1):
            i = key.data
            try:
                data = key.fileobj.recv(4096)
            except OSError:
                data = b""
            if not data:
                sel.unregister(key.fileobj)
                continue
            got[i] += data
            if i not in greeted and PROMPT in got[i]:
                greeted[i] = time.monotonic() - started[i]
    return socks, [greeted.get(i) for i in range(callers)]


def main():
    ap = argparse.ArgumentParser(description="A burst of callers at the BBS in a box.")
    ap.add_argument("--callers", type=int, default=200)
    ap.add_argument("--cores", type=int, default=2)
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    a = ap.parse_args()
    lord = tempfile.mkdtemp(prefix="lord-burst-")
    proc, port = start_board(a.callers, a.cores, os.path.abspath(a.build), lord)
    try:
        socks, waits = burst(port, a.callers)
        for s in socks:
            s.close()
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait()
        shutil.rmtree(lord, True)
    use = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = use.ru_utime + use.ru_stime
    done = sorted(w for w in waits if w is not None)
    n = len(waits)

    def pct(p):
        return done[min(len(done) - 1, int(len(done) * p))] if done else float("nan")
    print("callers %d at once, %d core%s" % (n, a.cores, "" if a.cores == 1 else "s"))
    print("greeted within 1 s: %d of %d" % (sum(1 for w in done if w <= 1.0), n))
    print("wait for the prompt: median %.3f s, 90th percentile %.3f s, longest %.3f s"
          % (pct(0.5), pct(0.9), done[-1] if done else float("nan")))
    print("never greeted within 20 s: %d" % (n - len(done)))
    print("CPU of the BBS and its nodes, from the burst to the last hang-up: %.2f s (%.1f ms a node)"
          % (cpu, cpu * 1000 / n))


if __name__ == "__main__":
    main()
