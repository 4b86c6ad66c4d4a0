#!/usr/bin/env python3
"""bbs_hangup.py -- how long a node of the BBS in a box stays taken after a
caller hangs up inside the module.

    python3 bench/bbs_hangup.py [RUNS] [--build DIR]

Each run starts tools/bbs.py with one node, logs a caller in, goes to the
Elderon's mountain and closes the connection there.  It prints, per run, the
seconds from the hang-up to the module's end (the module's carrier watch,
its off-hook and its closing), from the module's end to the host's end (the
node free), and from the hang-up to the BBS's "free again", then the mean and
the largest of each."""
import argparse
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import shutil
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def read_until(sock, got, want, timeout=30):
    end = time.monotonic() + timeout
    while want not in got and time.monotonic() < end:
        r, _, _ = select.select([sock], [], [], 0.1)
        if r:
            data = sock.recv(65536)
            if not data:
                break
            got += data
    if want not in got:
        raise SystemExit("no %r from the BBS: %r" % (want, got[-400:]))
    return got


def one_run(build):
    lord = tempfile.mkdtemp(prefix="lord-bench-")
    env = dict(os.environ)
    env.pop("PC_CLOCK_RATE", None)
    bbs = subprocess.Popen([sys.executable, os.path.join(TOP, "tools", "bbs.py"), "--port", "0",
                            "--nodes", "1", "--lord", lord, "--build", build],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        port = None
        while port is None:
            line = bbs.stdout.readline()
            if not line:
                raise SystemExit("the BBS did not start")
            m = re.search(r"telnet localhost (\d+)", line)
            port = int(m.group(1)) if m else None
        sock = socket.create_connection(("127.0.0.1", port))
        got = read_until(sock, b"", b"warrior?")
        sock.sendall(b"Barak\r")
        got = read_until(sock, got, b"<MoRE>")
        sock.sendall(b" ")
        got = read_until(sock, got, b"What now")
        sock.sendall(b"1")
        got = read_until(sock, got, b"limb up the Mountain")
        host = children(bbs.pid)[0]
        module = children(host)[0]
        hung_up = time.monotonic()
        sock.close()
        module_end = host_end = None
        while host_end is None:
            now = time.monotonic()
            if module_end is None and not alive(module):
                module_end = now
            if not alive(host):
                host_end = now
                module_end = module_end or now
            if now - hung_up > 120:
                raise SystemExit("the node was not free after 2 minutes")
            time.sleep(0.005)
        while True:
            line = bbs.stdout.readline()
            if not line or "free again" in line:
                free = time.monotonic()
                break
        return module_end - hung_up, host_end - module_end, free - hung_up
    finally:
        bbs.terminate()
        bbs.wait(timeout=30)
        shutil.rmtree(lord, True)


def main():
    ap = argparse.ArgumentParser(description="Seconds a node stays taken after a hang-up inside the module.")
    ap.add_argument("runs", nargs="?", type=int, default=5)
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    a = ap.parse_args()
    rows = []
    print("run  hang-up to module's end  module's end to node free  hang-up to BBS's 'free again'")
    for i in range(a.runs):
        rows.append(one_run(os.path.abspath(a.build)))
        print("%3d  %22.2f s  %23.2f s  %28.2f s" % ((i + 1,) + rows[-1]), flush=True)
    for name, pick in (("mean", lambda c: sum(c) / len(c)), ("max", max)):
        cols = [pick([r[k] for r in rows]) for k in range(3)]
        print("%4s %22.2f s  %23.2f s  %28.2f s" % ((name,) + tuple(cols)))


if __name__ == "__main__":
    main()
