#!/usr/bin/env python3
"""bbs_burst.py -- a burst of callers at the BBS in a box, all at once.

    python3 bench/bbs_burst.py [--callers 200] [--cores 2] [--visit] [--build DIR]

Starts tools/bbs.py with a node for each caller, pinned with its nodes to the
first CORES processors, connects every caller in one go and prints how long
each waited for the host's first prompt ("What is your name, warrior?"): the
share greeted within a second, the median, the 90th percentile and the
longest wait, the callers never greeted within 20 s, the CPU time the BBS
and its nodes used from the burst until the last caller was greeted (what
the greeting costs, the nodes' idling at the prompt meanwhile included),
and the CPU time from the burst until the last node had hung up (the BBS
ends each call with SIGTERM, a lost carrier to the node, and the nodes'
start before their callers counts here too).

With --visit every caller goes on to a whole visit once greeted: the node's
own name, the town, the module (the mountain, each pause), back in town,
quit; the figures are then how many finished, how many heard "Keyboard
Timeout" on the way, how long the visits took, and the CPU a caller against
what the same visit to the module alone costs (bench/visit_cost.py's visit,
run once here beside the burst).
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


# A whole visit: what the caller waits for, and the key it then types.
VISIT = [(PROMPT, b"\r"), (b"<MoRE>", b" "), (b"What now", b"1"), (b"Your choice", b"G")]
TOWN = b"What now"


class Visit:
    """One caller's way through a whole visit, a step each time its text came."""

    def __init__(self):
        self.step, self.mark, self.done, self.timeout = 0, 0, False, False

    def on(self, got, sock):
        if self.done:
            return
        if b"Keyboard Timeout" in got:
            self.timeout = True
        seen = got[self.mark:]
        if self.step < len(VISIT):
            want, key = VISIT[self.step]
            if want in seen:
                self.step += 1
                self.mark = len(got)
                sock.sendall(key)
        elif self.step == len(VISIT):           # in the module: each pause, until the town is back
            if TOWN in seen:
                self.step += 1
                self.mark = len(got)
                sock.sendall(b"Q")
            elif b"<MoRE>" in seen:
                self.mark = len(got)
                sock.sendall(b" ")
        elif b"Back to the BBS" in seen:
            self.done = True


def tree_cpu(top):
    """CPU seconds so far of process `top` and every process below it."""
    kids, runtime = {}, {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/schedstat" % d) as f:
                runtime[int(d)] = int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            continue
        kids.setdefault(ppid, []).append(int(d))
    total, todo = 0, [top]
    while todo:
        pid = todo.pop()
        total += runtime.get(pid, 0)
        todo.extend(kids.get(pid, []))
    return total / 1e9


def burst(port, callers, limit=20.0, visits=None):
    sel = selectors.DefaultSelector()
    socks, got, started, greeted, finished = [], {}, {}, {}, {}
    for i in range(callers):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        started[i] = time.monotonic()
        got[i] = b""
        socks.append(s)
        sel.register(s, selectors.EVENT_READ, i)
    end = time.monotonic() + limit
    while time.monotonic() < end and sel.get_map() and (len(greeted) < callers if visits is None else
                                                        not all(v.done for v in visits)):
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
            if visits is not None:
                visits[i].on(got[i], key.fileobj)
                if visits[i].done and i not in finished:
                    finished[i] = time.monotonic() - started[i]
    if visits is not None:
        for i, v in enumerate(visits):
            v.last = got[i][-160:]
    return socks, [greeted.get(i) for i in range(callers)], [finished.get(i) for i in range(callers)]


def main():
    ap = argparse.ArgumentParser(description="A burst of callers at the BBS in a box.")
    ap.add_argument("--callers", type=int, default=200)
    ap.add_argument("--cores", type=int, default=2)
    ap.add_argument("--visit", action="store_true", help="each caller plays a whole visit")
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    a = ap.parse_args()
    alone = None
    if a.visit:
        import visit_cost       # beside this script, on its path
        alone = visit_cost.visit(os.path.abspath(a.build), "alone", 115200)[0]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    visits = [Visit() for _ in range(a.callers)] if a.visit else None
    lord = tempfile.mkdtemp(prefix="lord-burst-")
    proc, port = start_board(a.callers, a.cores, os.path.abspath(a.build), lord)
    try:
        greeting = tree_cpu(proc.pid)
        socks, waits, ends = burst(port, a.callers, 600.0 if a.visit else 20.0, visits)
        greeting = tree_cpu(proc.pid) - greeting
        for s in socks:
            s.close()
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait()
        shutil.rmtree(lord, True)
    use = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = use.ru_utime + use.ru_stime - before.ru_utime - before.ru_stime
    done = sorted(w for w in waits if w is not None)
    n = len(waits)

    def pct(p):
        return done[min(len(done) - 1, int(len(done) * p))] if done else float("nan")
    print("callers %d at once, %d core%s" % (n, a.cores, "" if a.cores == 1 else "s"))
    print("greeted within 1 s: %d of %d" % (sum(1 for w in done if w <= 1.0), n))
    print("wait for the prompt: median %.3f s, 90th percentile %.3f s, longest %.3f s"
          % (pct(0.5), pct(0.9), done[-1] if done else float("nan")))
    print("never greeted within 20 s: %d" % (n - len(done)))
    if a.visit:
        whole = sorted(e for e in ends if e is not None)
        print("whole visits finished: %d of %d; callers who heard \"Keyboard Timeout\": %d"
              % (len(whole), n, sum(1 for v in visits if v.timeout)))
        stops = {}
        for i, v in enumerate(visits):
            if not v.done:
                lines = [l for l in re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", v.last).split(b"\r\n") if l.strip()]
                stops.setdefault((v.step, tuple(lines[-2:])), []).append(i + 1)
        for (step, text), who in sorted(stops.items(), key=lambda kv: -len(kv[1])):
            print("  %d caller%s (%s) stopped at step %d after %r"
                  % (len(who), "" if len(who) == 1 else "s", " ".join(map(str, who[:5])) + (" ..." if len(who) > 5 else ""),
                     step, b" / ".join(text)))
        if whole:
            print("a whole visit took: median %.1f s, longest %.1f s, the last ended %.1f s after the burst"
                  % (whole[len(whole) // 2], whole[-1], whole[-1]))
        print("CPU of the BBS and its nodes, burst to the last hang-up: %.2f s, %.1f ms a caller; "
              "the module alone, a visit: %.1f ms (ratio %.1f)"
              % (cpu, cpu * 1000 / n, alone * 1000, cpu / n / alone))
        return
    print("CPU of the BBS and its nodes, from the burst to the last greeting: %.2f s (%.2f ms a caller)"
          % (greeting, greeting * 1000 / n))
    print("CPU of the BBS and its nodes, from the burst to the last hang-up: %.2f s (%.1f ms a node)"
          % (cpu, cpu * 1000 / n))


if __name__ == "__main__":
    main()
