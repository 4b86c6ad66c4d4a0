#!/usr/bin/env python3
"""bbs.py -- a BBS in a box: telnet callers on a loopback port, one node each.

    python3 tools/bbs.py --port 2323 [--nodes 4] [--lord DIR] [--build DIR]
                         [--drop door.sys|dorinfo|door32|chain] [--node native|dosbox|dosemu]

Each caller gets the lowest free node (the next one hears that all nodes are
busy), a drop file in the node's folder DIR/NODE<n>, and LORDHOST in LORD's
directory DIR, started as a BBS starts a door:

  --node native   (the default) on a sim machine, with the caller's
                  connection as its COM1 in telnet (PC_COM1), or, with
                  --drop door32, as the handle DOOR32.SYS names, which the
                  machine wires itself;
  --node dosbox, --node dosemu
                  LORDHOST.EXE in the emulator through the release's
                  per-call script (release/lordnode-*.sh stdio NODE), the
                  board speaking telnet to the caller and passing the
                  plain bytes; the build's DOS programs are copied into DIR.

--drop says what the node's drop file is: DOOR.SYS (the default),
DORINFO1.DEF, DOOR32.SYS, or DOOR.SYS for LORDHOST with the module taking
its caller from LORD's CHAIN.TXT (chain).  LORDHOST starts the modules of
DIR/3RDPARTY.DAT through DOS exec (on the sim machine the sim program of the
same name from the build).  A LORD directory without 3RDPARTY.DAT gets the
Elderon's entry for that drop file and a small ELDERON.CFG.  A caller's
hang-up is a SIGHUP to an emulator node's script, as BBSes send it.  Ctrl-C
ends the BBS and every call still on it.

Each node's folder keeps what its last call left: screen.dump (the sysop's
screen at the end) and console.txt (what the programs printed locally).
A free sim node's LORDHOST is started before its caller (at the board's
start, and again as each call ends) and waits at no CPU for the call
(PC_CALL): the caller waits only for LORDHOST's own start.

--lord smb://HOST[:PORT]/SHARE[/PATH] puts LORD's directory on a share: the
board writes its files there (3RDPARTY.DAT, ELDERON.CFG, the drop files)
through libsmbclient with the credentials of PC_SMB_AUTH (a guest's
without), each node's sim machine has C: on it (PC_DRIVE_C), and the nodes'
screen.dump and console.txt stay in a local folder the board names.  Sim
nodes only: an emulator reaches a share through a host mount.
"""
import argparse
import heapq
import os
import resource
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import smbfiles

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CRLF = "\r\n"
BUSY = b"\r\nAll nodes are busy - please call again later.\r\n"
BACKLOG = 1024
MAX_NODES = 999         # LORD's node numbers have up to three digits

DROPS = ("door.sys", "dorinfo", "door32", "chain")
MACHINES = ("native", "dosbox", "dosemu")
ELDERON_CFG = ["The Sysop", "BBS in a Box", "1", "1", "NODE*\\DOOR.SYS"]
# DOSBox's nullmodem keeps carrier up at a hang-up and drops DSR
DSR_PORT = " PORT:3F8:4,DSR"
IAC, WILL, WONT, DO, DONT, SB, SE = 255, 251, 252, 253, 254, 250, 240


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


def dorinfo(node, minutes=60):
    """DORINFO1.DEF for the same caller, ANSI graphics."""
    lines = ["BBS in a Box", "The", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "Telnet",
             "Caller %d" % node, "Loopback", "1", "100", str(minutes)]
    return CRLF.join(lines) + CRLF


def door32(node, handle, minutes=60):
    """DOOR32.SYS for the same caller on a telnet connection, handle given."""
    lines = ["2", str(handle), "38400", "BBS in a Box", str(node + 1), "Telnet Caller %d" % node,
             "caller%d" % node, "100", str(minutes), "1", str(node)]
    return CRLF.join(lines) + CRLF


def drop_name(drop):
    return {"dorinfo": "DORINFO1.DEF", "door32": "DOOR32.SYS"}.get(drop, "DOOR.SYS")


def module_list(drop, machine):
    """The Elderon's entry, with the drop file the node has (or LORD's CHAIN.TXT)."""
    target = "CHAIN.TXT" if drop == "chain" else "NODE*\\" + drop_name(drop)
    return ["ELDERON.EXE %s *%s" % (target, DSR_PORT if machine == "dosbox" else ""),
            "`2The `%Elderon"]


class Folder:
    """LORD's directory on this machine; smbfiles.Share is one on a share."""

    def __init__(self, path):
        self.path = path

    def local(self, name):
        return os.path.join(self.path, *name.split("/"))

    def exists(self, name):
        return os.path.exists(self.local(name))

    def makedir(self, name):
        os.makedirs(self.local(name), exist_ok=True)

    def write(self, name, data):
        with open(self.local(name), "wb") as f:
            f.write(data)


def lord_files(lord):
    """LORD's directory, a folder or smb://HOST[:PORT]/SHARE[/PATH]."""
    if not smbfiles.is_url(lord):
        os.makedirs(lord, exist_ok=True)
        return Folder(lord)
    try:
        return smbfiles.Share(lord, os.environ.get("PC_SMB_AUTH"))
    except OSError as e:
        sys.exit("bbs.py: --lord %s: %s" % (lord, e.strerror))


def write_lines(files, name, lines):
    files.write(name, (CRLF.join(lines) + CRLF).encode())


def prepare(lord, drop="door.sys", machine="native", build=None):
    files = lord_files(lord)
    if not files.exists("3RDPARTY.DAT"):
        write_lines(files, "3RDPARTY.DAT", module_list(drop, machine))
        if not files.exists("ELDERON.CFG"):
            write_lines(files, "ELDERON.CFG", ELDERON_CFG)
    if machine != "native":     # the DOS programs the emulator runs
        for name in ("ELDERON.EXE", "LORDHOST.EXE", os.path.join("tools", "SHELL.COM")):
            src = os.path.join(build, "dos", name)
            if not os.path.exists(src):
                sys.exit("no %s: build it first (sh tools/build.sh)" % src)
            shutil.copy(src, lord)
    return files


def dosemu_binary():
    """ELDERON_DOSEMU, else the one tools/dosemu2.sh built, else PATH's."""
    if os.environ.get("ELDERON_DOSEMU"):
        return os.environ["ELDERON_DOSEMU"]
    out = subprocess.run(["sh", os.path.join(TOP, "tools", "dosemu2.sh"), "--where"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return out.stdout.strip() if out.returncode == 0 and out.stdout.strip() else shutil.which("dosemu")


class TelnetLine(threading.Thread):
    """A telnet caller for a door that takes the caller's bytes as they are
    (a DOS door in an emulator): the board speaks telnet, as a BBS does,
    and the door gets the data alone.  The caller's hang-up closes the
    door's end and is told to hang_up; the door's end closing hangs up on
    the caller."""

    def __init__(self, conn, door, hang_up):
        threading.Thread.__init__(self, daemon=True)
        self.conn, self.door, self.hang_up = conn, door, hang_up
        self.state, self.after_cr = 0, False

    def data(self, got):
        """The caller's data without telnet commands; Enter sent as CR LF or
        CR NUL, as a client in its default mode sends it, is CR."""
        out = bytearray()
        for b in got:
            if self.state == IAC:
                self.state = b if b in (WILL, WONT, DO, DONT, SB) else 0
                if b == IAC:
                    out.append(b)
            elif self.state in (WILL, WONT, DO, DONT):
                self.state = 0
            elif self.state == SB:
                self.state = SE if b == IAC else SB         # to IAC SE
            elif self.state == SE:
                self.state = 0 if b == SE else SB
            elif b == IAC:
                self.state = IAC
            elif not (self.after_cr and b in (0, 10)):
                out.append(b)
            self.after_cr = self.state == 0 and b == 13
        return bytes(out)

    def run(self):
        try:
            self.conn.sendall(bytes([IAC, WILL, 1, IAC, WILL, 3]))     # we echo, no go-ahead
            sel = selectors.DefaultSelector()
            sel.register(self.conn, selectors.EVENT_READ)
            sel.register(self.door, selectors.EVENT_READ)
            while True:
                for key, _ in sel.select():
                    got = key.fileobj.recv(65536)
                    if key.fileobj is self.conn:
                        if not got:
                            self.hang_up()
                            return
                        self.door.sendall(self.data(got))
                    elif not got:
                        return
                    else:
                        self.conn.sendall(got.replace(b"\xff", b"\xff\xff"))
        except OSError:
            self.hang_up()
        finally:
            self.conn.close()
            self.door.close()


class Board:
    def __init__(self, lord, nodes, build, log=print, drop="door.sys", machine="native", files=None):
        self.lord, self.nodes, self.log = lord, nodes, log
        self.files = files or Folder(lord)
        # on a share, C: is LORD's directory and each node's screen and
        # console stay on this machine
        self.share = smbfiles.is_url(lord)
        self.here = tempfile.mkdtemp(prefix="bbs-nodes-") if self.share else lord
        self.drop, self.machine = drop, machine
        self.host = os.path.join(build, "sim", "lordhost")
        self.script = os.path.join(TOP, "release", "lordnode-%s.sh" % machine)
        self.calls = {}         # node -> Popen
        self.free = list(range(1, nodes + 1))   # a heap: the lowest free node first
        self.made = set()       # nodes whose folders are made
        self.idle = {}          # node -> (Popen, the board's end of its socket, the line's handle)
        self.dosemu = dosemu_binary() if machine == "dosemu" else None
        self.env = dict(os.environ)
        self.env.pop("PC_STDOUT", None)
        self.env.pop("PC_COM1", None)
        if self.share:
            self.env["PC_DRIVE_C"] = self.lord
        self.env.setdefault("PC_ANSI", "none")

    def answer(self, conn, peer):
        node = heapq.heappop(self.free) if self.free else None
        if node is None:
            self.log("caller from %s:%d: all nodes busy" % peer)
            try:
                conn.sendall(BUSY)
            except OSError:
                pass
            conn.close()
            return
        folder = os.path.join(self.here, "NODE%d" % node)
        name = drop_name(self.drop)
        handle = self.idle_handle(node) if self.machine == "native" else 0
        if handle is None:
            self.log("node %d: caller from %s:%d: LORDHOST does not start" % ((node,) + peer[:2]))
            heapq.heappush(self.free, node)
            conn.close()
            return
        try:
            self.make_folders(node)
            self.files.write("NODE%d/%s" % (node, name), (
                dorinfo(node) if self.drop == "dorinfo" else
                door32(node, handle) if self.drop == "door32" else door_sys(node)).encode())
        except OSError as e:
            self.log("node %d: caller from %s:%d: no drop file: %s" % ((node,) + peer[:2] + (e.strerror,)))
            self.made.discard(node)     # made again at the next call
            heapq.heappush(self.free, node)
            conn.close()
            return
        if self.machine != "native":
            self.calls[node] = self.emulator_node(node, name, conn, folder)
        else:
            proc = self.connect(node, conn, folder)
            conn.close()
            if proc is None:
                self.log("node %d: caller from %s:%d: the node took no call" % ((node,) + peer[:2]))
                heapq.heappush(self.free, node)
                return
            self.calls[node] = proc
        self.log("node %d: caller from %s:%d" % ((node,) + peer[:2]))

    def make_folders(self, node):
        """The node's folder in LORD's directory and, on a share, its local
        one, made once."""
        if node not in self.made:
            os.makedirs(os.path.join(self.here, "NODE%d" % node), exist_ok=True)
            self.files.makedir("NODE%d" % node)
            self.made.add(node)

    def start_idle(self, node):
        """LORDHOST for node n, started before its caller: it waits at no
        CPU, before its machine exists, for the call on its end of a socket
        pair (PC_CALL).  The caller's line then takes that end's handle, the
        one PC_COM1 or DOOR32.SYS names.  A session of its own: the Ctrl-C
        of the board's terminal goes to the terminal's whole process group,
        and is the board's alone; the node hears the close as the lost
        carrier of hang_up_all."""
        try:
            board_end, node_end = socket.socketpair()
        except OSError:         # no descriptor left: tried again at the call
            return
        handle = node_end.fileno()
        env = dict(self.env, PC_CALL=str(handle),
                   PC_SCREEN=os.path.join(self.here, "NODE%d" % node, "screen.dump"))
        if self.drop != "door32":   # with door32 the machine takes the line from the drop file
            env["PC_COM1"] = "telnet:fd:%d" % handle
        try:
            proc = subprocess.Popen([self.host, "NODE%d\\%s" % (node, drop_name(self.drop)), str(node)],
                                    cwd=self.here, env=env, pass_fds=[handle], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        except OSError:
            board_end.close()
            return
        finally:
            node_end.close()
        self.idle[node] = (proc, board_end, handle)

    def idle_handle(self, node):
        """The handle of node n's waiting LORDHOST, started now if it is gone."""
        if node in self.idle and self.idle[node][0].poll() is not None:
            self.idle.pop(node)[1].close()
        if node not in self.idle:
            self.start_idle(node)
        return self.idle[node][2] if node in self.idle else None

    def connect(self, node, conn, folder):
        """The caller's line and a new console.txt to node n's waiting
        LORDHOST; it then runs the call.  None when it cannot take it."""
        proc, board_end, _handle = self.idle.pop(node)
        try:
            # The node's console is a file: without an ANSI driver, as
            # under DOSBox or dosemu2, the sysop's colours are drawn by the
            # BIOS and console.txt holds the text the programs printed, not
            # their codes.
            with open(os.path.join(folder, "console.txt"), "wb") as console:
                socket.send_fds(board_end, [b"C"], [conn.fileno(), console.fileno()])
            return proc
        except OSError:
            proc.kill()
            proc.wait()
            return None
        finally:
            board_end.close()

    def fill(self):
        """A waiting LORDHOST for every free native node."""
        if self.machine == "native":
            for node in range(1, self.nodes + 1):
                if node not in self.calls and node not in self.idle:
                    self.start_idle(node)

    def emulator_node(self, node, name, conn, folder):
        """The per-call script on the door's end of a pair, the caller's
        telnet on the board's; its console output kept in the node's folder."""
        board_end, door_end = socket.socketpair()
        env = dict(os.environ, LORD_DIR=self.lord, DROP_DIR=self.lord,
                   LORD_CMD="C:\\LORDHOST.EXE D:\\NODE%%N\\%s %%N%s"
                   % (name, DSR_PORT if self.machine == "dosbox" else ""))
        if self.dosemu:
            env["ELDERON_DOSEMU"] = self.dosemu
        with open(os.path.join(folder, "console.txt"), "wb") as console:
            proc = subprocess.Popen([self.script, "stdio", str(node)], env=env, stdin=door_end,
                                    stdout=door_end, stderr=console, start_new_session=True)
        door_end.close()
        TelnetLine(conn, board_end, lambda: proc.poll() is None and proc.send_signal(signal.SIGHUP)
                   ).start()
        return proc

    def reap(self):
        ended = False
        for node, proc in list(self.calls.items()):
            rc = proc.poll()
            if rc is not None:
                del self.calls[node]
                heapq.heappush(self.free, node)
                ended = True
                self.log("node %d: free again (the host ended with %d)" % (node, rc))
        if ended:
            self.fill()

    def hang_up_all(self):
        """SIGTERM is a lost carrier to each node: its visit ends in order
        within the carrier watch's seconds (the module's, then the host's);
        a node still waiting for its caller ends with its socket."""
        procs = list(self.calls.values())
        for proc, board_end, _handle in self.idle.values():
            board_end.close()
            procs.append(proc)
        self.idle.clear()
        for proc in self.calls.values():
            if proc.poll() is None:
                proc.terminate()
        end = time.monotonic() + 15
        for proc in procs:
            try:
                proc.wait(timeout=max(0.1, end - time.monotonic()))
            except subprocess.TimeoutExpired:
                proc.terminate()        # the second signal: it ends at once
                try:                    # (an emulator node's script ends its emulator)
                    proc.wait(timeout=5)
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


def open_files(want):
    """Room for WANT descriptors, as far as the hard limit allows."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want if hard == resource.RLIM_INFINITY
                                                    else min(want, hard), hard))


def serve(port, nodes, lord, build, ready=None, log=print, drop="door.sys", machine="native"):
    files = prepare(lord, drop, machine, build)
    board = Board(lord, nodes, build, log, drop, machine, files)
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
    open_files(2 * nodes + 64)      # the waiting nodes' sockets and a call's own
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    try:
        board.fill()
        log("BBS in a box: %d node%s (%s, %s), LORD's directory %s" % (
            nodes, "" if nodes == 1 else "s", machine, drop_name(drop) if drop != "chain" else
            "DOOR.SYS and the module on CHAIN.TXT", lord))
        if board.share:
            log("the nodes' screens and consoles: %s" % board.here)
        log("call it with: telnet localhost %d" % listener.getsockname()[1])
        if ready:
            ready(listener.getsockname()[1])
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


def lord_folder(path):
    """The LORD folder the sysop named: a file or a folder that cannot be
    made is said in one line, and a new folder is said to be made."""
    if os.path.isdir(path):
        return
    if os.path.exists(path):
        sys.exit("bbs.py: --lord %s is a file, not LORD's folder" % path)
    try:
        os.makedirs(path)
    except OSError as e:
        sys.exit("bbs.py: --lord %s: cannot make the folder: %s" % (path, e.strerror))
    print("bbs.py: made the new LORD folder %s" % path, flush=True)


def main():
    ap = argparse.ArgumentParser(description="A BBS in a box: LORDHOST for telnet callers.")
    ap.add_argument("--port", type=int, default=2323, help="loopback port to listen on (default 2323)")
    ap.add_argument("--nodes", type=int, default=4, help="callers at once (default 4)")
    ap.add_argument("--lord", help="LORD's directory, a folder or smb://HOST[:PORT]/SHARE[/PATH] "
                                   "(default: a new folder in $TMPDIR)")
    ap.add_argument("--build", default=os.path.join(TOP, "build"), help="the build folder")
    ap.add_argument("--drop", choices=DROPS, default="door.sys",
                    help="the node's drop file (chain: the module reads LORD's CHAIN.TXT)")
    ap.add_argument("--node", choices=MACHINES, default="native",
                    help="LORDHOST on the sim machine, or in DOSBox or dosemu2 through the "
                         "release's per-call script")
    a = ap.parse_args()
    if a.nodes < 1 or a.nodes > MAX_NODES:
        ap.error("--nodes takes 1 to %d" % MAX_NODES)
    lord = a.lord or tempfile.mkdtemp(prefix="lord-bbs-")
    if smbfiles.is_url(lord):
        if a.node != "native":
            ap.error("--lord smb://... takes sim nodes (--node native); an emulator reaches a "
                     "share through a host mount")
    else:
        if a.lord:
            lord_folder(a.lord)
        lord = os.path.abspath(lord)
    serve(a.port, a.nodes, lord, os.path.abspath(a.build),
          log=lambda s: print(s, flush=True), drop=a.drop, machine=a.node)


if __name__ == "__main__":
    main()
