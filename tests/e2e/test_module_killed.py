"""A module killed (SIGKILL) while it runs under LORDHOST on the sim's shared
machine: the machine is left as it was when the module started, so no
handler of the dead module stays in the vector table; LORDHOST goes back
to its town at once, idles, and still hears its caller's hang-up."""
import os
import signal
import socket
import subprocess
import time
import unittest

import callerline
import lordvisit as lv

LORDHOST = os.path.join(lv.BUILD, "sim", "lordhost")


def door_sys():
    door = lv.read(lv.FIXTURE, "DOOR.SYS").split(lv.CRLF)
    door[0], door[1] = b"COM1:", b"38400"
    return lv.CRLF.join(door)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True,
                         text=True).stdout
    return [int(p) for p in out.split()]


class ModuleKilled(unittest.TestCase):
    def test_host_goes_on_and_hears_the_hang_up(self):
        for at in (b"Your choice", b"Speaking to the Elderon"):
            with self.subTest(at=at):
                d = lv.lord_dir(self, {"DOOR.SYS": door_sys(), "3RDPARTY.DAT":
                                       b"ELDERON.EXE CHAIN.TXT *\r\n`2The `%Elderon\r\n"})
                ours, theirs = socket.socketpair()
                env = dict(os.environ, PC_COM1="fd:%d" % theirs.fileno(),
                           PC_SCREEN=os.path.join(d, "screen.dump"))
                env.pop("PC_CLOCK_RATE", None)
                host = subprocess.Popen([LORDHOST, "DOOR.SYS", "1"], cwd=d, env=env,
                                        pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                theirs.close()
                self.addCleanup(lambda: host.poll() is None and host.kill())
                line = callerline.Line(ours)
                line.type(b"\r", b"warrior?")
                line.type(b" ", b"<MoRE>")
                line.type(b"1", b"What now")
                if at != b"Your choice":
                    line.type(b"C", b"Your choice")
                self.assertTrue(line.read_until(at), line.got[-300:])
                module = children(host.pid)
                self.assertEqual(len(module), 1)
                os.kill(module[0], signal.SIGKILL)
                line.mark = len(line.got)
                self.assertTrue(line.read_until(b"You are back in town", timeout=10),
                                line.got[-300:])
                used = cpu_seconds(host.pid)
                time.sleep(3)
                used = cpu_seconds(host.pid) - used
                self.assertLess(used, 0.5, "LORDHOST idles after the module")
                line.sock.close()
                hung_up = time.monotonic()
                self.assertEqual(host.wait(timeout=30), 0)
                self.assertLess(time.monotonic() - hung_up, 15)


if __name__ == "__main__":
    unittest.main()
