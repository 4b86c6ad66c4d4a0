#!/usr/bin/env python3
"""bbs.py -- a BBS in a box: telnet callers on a loopback port, one node each.

    python3 tools/bbs.py --port 2323 [--nodes 4] [--lord DIR] [--build DIR]

Each caller gets the lowest free node (the next one hears that all nodes are
busy), a DOOR.SYS for COM1 in the node's folder DIR/NODE<n>, and a sim machine
running LORDHOST in LORD's directory DIR, with the caller's connection as its
COM1 in telnet.  LORDHOST starts the modules of DIR/3RDPARTY.DAT through DOS
exec, which on the sim machine runs the sim program of the same name from the
build.  A LORD directory without 3RDPARTY.DAT gets the Elderon's entry and a
small ELDERON.CFG.  Ctrl-C ends the BBS and every call still on it.

Each node's folder keeps what its last call left: screen.dump (the sysop's
screen at the end) and console.txt (what the programs printed locally).
"""
import argparse
import os
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CRLF = "\r\n"
BUSY = b"\r\nAll nodes are busy - please call again later.\r\n"
BACKLOG = 1024
MAX_NODES = 999         # LORD's node numbers have up to three digits

MODULE_LIST = ["ELDERON.EXE NODE*\\DOOR.SYS *", "`2The `%Elderon"]
ELDERON_CFG = ["The Sysop", "BBS in a Box", "1", "1", "NODE*\\DOOR.SYS"]


def door_sys(node, minutes=60):
    """A DOOR.SYS of 52 lines for a caller on COM1 at 38400 bit/s.  The
    caller of node n is the BBS's user n + 1 (line 26): user 1 is the sysop,
    whom a door's status line shows as SYSOP."""
    lines = [
        "COM1:", "38400", "8", str(node), "38400", "Y", "N", "N", "N",
        "Telnet Caller %d" % node, "Loopback", "555-555-1212", "555-555-1212", "SECRET",
        "100", "1", time.strftime("%m/%d/%y"), str(minutes * 60), str(minutes), "GR", "24", "N",
        "1", "1", "12/31/99", str(node + 1), "Z", "0", "0", "0", "9999", "01/01/70", "C:\\BBS\\FILES",
        "C:\\BBS\\MSGS", "The Sysop", "Caller", "00:00", "N", "Y", "Y", "7", "0",
        time.strftime("%m/%d/%y"), time.strftime("%H:%M"), "00:00", "0", "0", "0", "0", "", "0", "0",
    ]
    return CRLF.join(lines) + CRLF


def write_lines(path, lines):
    with open(path, "w", newline="") as f:
        f.write(CRLF.join(lines) + CRLF)


def prepare(lord):
    os.makedirs(lord, exist_ok=True)
    if not os.path.exists(os.path.join(lord, "3RDPARTY.DAT")):
        write_lines(os.path.join(lord, "3RDPARTY.DAT"), MODULE_LIST)
        if not os.path.exists(os.path.join(lord, "ELDERON.CFG")):
            write_lines(os.path.join(lord, "ELDERON.CFG"), ELDERON_CFG)


class Board:
    def __init__(self, lord, nodes, build, log=print):
        self.lord, self.nodes, self.log = lord, nodes, log
        self.host = os.path.join(build, "sim", "lordhost")
        self.calls = {}         # node -> Popen

    def free_node(self):
        return next((n for n in range(1, self.nodes + 1) if n not in self.calls), None)

    def answer(self, conn, peer):
        node = self.free_node()
        if node is None:
            self.log("caller from %s:%d: all nodes busy" % peer)
            try:
                conn.sendall(BUSY)
            except OSError:
                pass
            conn.close()
            return
        folder = os.path.join(self.lord, "NODE%d" % node)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "DOOR.SYS"), "w", newline="") as f:
            f.write(door_sys(node))
        env = dict(os.environ)
        env["PC_COM1"] = "telnet:fd:%d" % conn.fileno()
        env["PC_SCREEN"] = os.path.join(folder, "screen.dump")
        env.pop("PC_STDOUT", None)
        # The node's console is a file: without an ANSI driver, as under
        # DOSBox or dosemu2, the sysop's colours are drawn by the BIOS and
        # console.txt holds the text the programs printed, not their codes.
        env.setdefault("PC_ANSI", "none")
        # A session of its own: the Ctrl-C of the board's terminal goes to
        # the terminal's whole process group, and is the board's alone; the
        # node hears the close as the lost carrier of hang_up_all.
        with open(os.path.join(folder, "console.txt"), "wb") as console:
            proc = subprocess.Popen([self.host, "NODE%d\\DOOR.SYS" % node, str(node)], cwd=self.lord,
                                    env=env, pass_fds=[conn.fileno()], stdin=subprocess.DEVNULL,
                                    stdout=console, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        conn.close()
        self.calls[node] = proc
        self.log("node %d: caller from %s:%d" % ((node,) + peer[:2]))

    def reap(self):
        for node, proc in list(self.calls.items()):
            rc = proc.poll()
            if rc is not None:
                del self.calls[node]
                self.log("node %d: free again (the host ended with %d)" % (node, rc))

    def hang_up_all(self):
        """SIGTERM is a lost carrier to each node: its visit ends in order
        within the carrier watch's seconds (the module's, then the host's)."""
        for proc in self.calls.values():
            if proc.poll() is None:
                proc.terminate()
        end = time.monotonic() + 15
        for proc in self.calls.values():
            try:
                proc.wait(timeout=max(0.1, end - time.monotonic()))
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self.calls.clear()


def answer_all(listener, board):
    """Every caller waiting in the queue, each on a blocking socket of its own."""
    while True:
        try:
            conn, peer = listener.accept()
        except (BlockingIOError, InterruptedError):
            return
        conn.setblocking(True)
        board.answer(conn, peer)


def serve(port, nodes, lord, build, ready=None, log=print):
    prepare(lord)
    board = Board(lord, nodes, build, log)
    if not os.access(board.host, os.X_OK):
        sys.exit("no %s: build it first (sh tools/build.sh)" % board.host)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", port))
    except OSError as e:
        listener.close()
        sys.exit("bbs.py: cannot listen on port %d: %s" % (port, e.strerror))
    # A burst of callers waits in the kernel's queue until it is answered: a
    # queue that overflows leaves a caller on a connection nobody took,
    # silent until the caller types.
    listener.listen(BACKLOG)
    listener.setblocking(False)
    sel = selectors.DefaultSelector()
    sel.register(listener, selectors.EVENT_READ)
    log("BBS in a box: %d node%s, LORD's directory %s" % (nodes, "" if nodes == 1 else "s", lord))
    log("call it with: telnet localhost %d" % listener.getsockname()[1])
    if ready:
        ready(listener.getsockname()[1])
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    try:
        while not stop:
            for _key, _ in sel.select(timeout=0.2):
                answer_all(listener, board)
            board.reap()
    except KeyboardInterrupt:
        pass
    finally:
        board.hang_up_all()
        listener.close()
        log("BBS in a box: closed")


def main():
    ap = argparse.ArgumentParser(description="A BBS in a box: LORDHOST for telnet callers.")
    ap.add_argument("--port", type=int, default=2323, help="loopback port to listen on (default 2323)")
    ap.add_argument("--nodes", type=int, default=4, help="callers at once (default 4)")
    ap.add_argument("--lord", help="LORD's directory (default: a new one in $TMPDIR)")
    ap.add_argument("--build", default=os.path.join(TOP, "build"), help="the build folder")
    a = ap.parse_args()
    if a.nodes < 1 or a.nodes > MAX_NODES:
        ap.error("--nodes takes 1 to %d" % MAX_NODES)
    lord = a.lord or tempfile.mkdtemp(prefix="lord-bbs-")
    serve(a.port, a.nodes, os.path.abspath(lord), os.path.abspath(a.build),
          log=lambda s: print(s, flush=True))


if __name__ == "__main__":
    main()
