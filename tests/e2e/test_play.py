"""tools/play.sh as a new sysop runs it: the telnet way, with a caller who
plays the whole visit, and the LORD directory and its files shown at the end."""
import os
import select
import signal
import socket
import subprocess
import time
import unittest

import lordvisit as lv
import ports

PLAY = os.path.join(lv.SRC, "tools", "play.sh")


def listeners(port):
    """The IPv4 and IPv6 addresses a socket listens on at port, from /proc."""
    found = []
    for name in ("tcp", "tcp6"):
        try:
            with open("/proc/net/" + name) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            local, state = row.split()[1], row.split()[3]
            addr, hexport = local.split(":")
            if state == "0A" and int(hexport, 16) == port:
                raw = bytes.fromhex(addr)
                if len(raw) == 4:
                    found.append(socket.inet_ntop(socket.AF_INET, raw[::-1]))
                else:
                    found.append(socket.inet_ntop(socket.AF_INET6, b"".join(
                        raw[i:i + 4][::-1] for i in range(0, 16, 4))))
    return found


def read_until(sock, got, want, timeout=20, times=1):
    end = time.monotonic() + timeout
    while got.count(want) < times and time.monotonic() < end:
        r, _, _ = select.select([sock], [], [], 0.2)
        if r:
            data = sock.recv(4096)
            if not data:
                break
            got += data
    return got


@unittest.skipUnless(os.path.realpath(lv.BUILD) == os.path.realpath(os.path.join(lv.SRC, "build")),
                     "play.sh builds into the source tree's build/")
class Telnet(unittest.TestCase):
    def test_the_first_caller_plays_a_whole_visit(self):
        port = ports.reserve()
        env = dict(os.environ)
        for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_COM1"):
            env.pop(k, None)
        screen = os.path.join(lv.BUILD, "play-telnet-%d.dump" % port)
        env["PC_SCREEN"] = screen
        env["PC_CLOCK_RATE"] = "10"         # the banner and the pauses go by quickly
        self.addCleanup(lambda: os.path.exists(screen) and os.remove(screen))
        p = subprocess.Popen(["sh", PLAY, "--telnet", str(port)], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        said = b""
        while b"telnet 127.0.0.1 %d" % port not in said:
            line = p.stdout.readline()
            self.assertTrue(line, said)
            said += line
        for _ in range(100):        # the machine listens once it has said so
            listening = listeners(port)
            if listening:
                break
            time.sleep(0.1)
        self.assertEqual(listening, ["127.0.0.1"])     # loopback only
        caller = socket.create_connection(("127.0.0.1", port))
        self.addCleanup(caller.close)
        got = read_until(caller, b"", b"Your choice")
        self.assertIn(b"\xff\xfb\x01", got)            # a telnet line: WILL ECHO
        caller.sendall(b"C")
        got = read_until(caller, got, b"Your choice", times=2)    # in the Elderon's house
        caller.sendall(b"W")
        pauses = 0
        while b"Back to Town" not in got and pauses < 6:    # a key for each pause
            got = read_until(caller, got, b"<MoRE>", timeout=3, times=pauses + 1)
            if got.count(b"<MoRE>") > pauses:
                pauses += 1
                caller.sendall(b" ")
        got = read_until(caller, got, b"Back to Town")
        self.assertIn(b"Back to Town", got)
        out, _ = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 0, out)
        text = (said + out).decode("latin-1")
        self.assertEqual(text.count("LORD directory: "), 2, text)
        self.assertIn("---- ELDERON.DAT ----", text)
        with open(screen, "rb") as f:
            status = f.read().split(b"\n")[23]
        self.assertTrue(status.startswith(b"1 (38400) Sysop Tester"), status)

    def test_a_port_another_program_holds_is_named_with_the_reason(self):
        held = socket.socket()
        self.addCleanup(held.close)
        held.bind(("127.0.0.1", 0))
        held.listen(1)
        port = held.getsockname()[1]
        cases = (
            ("--telnet", 3, ["cannot listen on port %d: Address already in use" % port,
                             "PC_COM1=telnet:listen:%d: the line cannot be wired" % port,
                             "ELDERON did not start: the machine could not be set up as asked"]),
            ("--bbs", 1, ["bbs.py: cannot listen on port %d: Address already in use\n" % port,
                          "is removed again"]),
        )
        for mode, rc, said in cases:
            with self.subTest(mode):
                p = subprocess.run(["sh", PLAY, mode, str(port)], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
                text = p.stdout.decode("latin-1")
                self.assertEqual(p.returncode, rc, text)
                for line in said:
                    self.assertIn(line, text)
                self.assertNotIn("Traceback", text)


    def test_the_bbs_takes_the_drop_file_and_the_node_given(self):
        port = ports.reserve()
        self.addCleanup(ports.release, port)
        p = subprocess.Popen(["sh", PLAY, "--bbs", str(port), "--drop", "door32", "--node", "native"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             start_new_session=True)
        self.addCleanup(lambda: p.poll() is None and os.killpg(p.pid, signal.SIGKILL))
        said = b""
        while b"telnet localhost" not in said:
            line = p.stdout.readline()
            self.assertTrue(line, said)
            said += line
        self.assertIn(b"BBS in a box: 4 nodes (native, DOOR32.SYS)", said)
        caller = socket.create_connection(("127.0.0.1", port))
        self.addCleanup(caller.close)
        self.assertIn(b"warrior?", read_until(caller, b"", b"warrior?"))
        os.killpg(p.pid, signal.SIGINT)         # Ctrl-C at the board's terminal
        said += p.stdout.read()
        p.wait(timeout=60)
        p.stdout.close()
        self.assertIn(b"BBS in a box: closed", said)


@unittest.skipUnless(os.path.realpath(lv.BUILD) == os.path.realpath(os.path.join(lv.SRC, "build")),
                     "play.sh builds into the source tree's build/")
class Scripted(unittest.TestCase):
    def test_without_a_terminal_a_short_visit_and_what_it_wrote(self):
        env = dict(os.environ)
        for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_COM1", "PC_SCREEN"):
            env.pop(k, None)
        p = subprocess.run(["sh", PLAY], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, env=env, timeout=120)
        text = p.stdout.decode("latin-1")
        self.assertEqual(p.returncode, 0, text)
        self.assertEqual(text.count("LORD directory: "), 2, text)
        self.assertIn("---- the local screen at the end ----", text)
        self.assertIn("---- ELDERON.DAT ----", text)
        self.assertNotIn("---- DOOR.SYS ----", text)     # only what the visit wrote


if __name__ == "__main__":
    unittest.main()
