"""A program run from the call gets the screen as DOS gives it, on the sim
machine as in DOSBox (tests/dosbox/test_handover.py): LORDHOST starts the
module from its module list, through SCRDUMP, which keeps the screen the
module leaves; the module runs on the host's machine, so the host's hooks
would act on it as on a PC.  Its status line stands on the last two rows,
and back in town the host's is drawn again.  Either of the two killed, the
other goes on as it should."""
import os
import socket
import subprocess
import time
import unittest

import callerline
import lordvisit as lv
from simcaller import remote_dir

MODULE_LIST = b"SCRDUMP.COM MODULE.BIN ELDERON.EXE DOOR.SYS *\r\n`2The `%Elderon\r\n"


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rows_of(cells):
    return [bytes(cells[(r * 80 + c) * 2] for c in range(80)).decode("latin-1") for r in range(25)]


def host_on_a_line(test, d, **env_more):
    """LORDHOST on node 1 with a caller's socket on COM1: the process and the caller's end."""
    ours, theirs = socket.socketpair()
    test.addCleanup(ours.close)
    env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
    env.update(PC_COM1="fd:%d" % theirs.fileno(), **env_more)
    proc = subprocess.Popen([os.path.join(lv.BUILD, "sim", "lordhost"), "DOOR.SYS", "1"], cwd=d,
                            env=env, pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    theirs.close()
    test.addCleanup(lambda: proc.poll() is None and proc.kill())
    return proc, callerline.Line(ours)


class ModuleUnderTheHost(unittest.TestCase):
    def test_the_module_draws_its_status_line_on_the_last_rows(self):
        d = remote_dir(self)
        with open(os.path.join(d, "3RDPARTY.DAT"), "wb") as f:
            f.write(MODULE_LIST)
        progs = lv.folder(self, {}, "progs-")
        os.symlink(lv.SIM_ELDERON, os.path.join(progs, "elderon"))
        os.symlink(os.path.join(lv.BUILD, "sim", "tests", "scrdump"), os.path.join(progs, "scrdump"))
        proc, line = host_on_a_line(self, d, PC_PROGRAMS=progs, PC_SCREEN=os.path.join(d, "screen.dump"))
        line.town_and_back()
        line.rest(timeout=30)
        self.assertEqual(proc.wait(timeout=30), 0)
        rows = rows_of(lv.read(d, "MODULE.BIN"))
        self.assertIn("Sysop Tester", rows[23], "\n".join(rows))
        self.assertIn("ALT-H=Help", rows[24])
        self.assertTrue(rows[24].rstrip().endswith("Elderon"), rows[24])
        for row in rows[:23]:
            self.assertNotIn("ALT-H=Help", row, "\n".join(rows))
        last = lv.screen_rows(os.path.join(d, "screen.dump"))
        self.assertIn("LORD host", last[24])
        self.assertEqual(sum("ALT-H=Help" in row for row in last), 1, "\n".join(last))

    def host_in_the_module(self):
        """LORDHOST on a socket pair, its caller in the module at its first
        prompt; the host, the caller's line and the module's process id."""
        d = remote_dir(self)
        with open(os.path.join(d, "3RDPARTY.DAT"), "wb") as f:
            f.write(b"ELDERON.EXE DOOR.SYS *\r\n`2The `%Elderon\r\n")
        proc, line = host_on_a_line(self, d)
        line.type(b"Barak\r", b"warrior?")
        line.type(b" ", b"<MoRE>")
        line.type(b"1", b"What now")
        self.assertTrue(line.read_until(b"Your choice"), line.got[-300:])
        with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as f:
            return proc, line, int(f.read().split()[0])

    def test_the_module_ends_with_a_host_that_was_killed(self):
        """The module's machine calls the host's timer hook each tick; with
        the host gone the module goes too, instead of running on without
        the end of its timer's interrupt."""
        proc, line, module = self.host_in_the_module()
        proc.kill()
        proc.wait()
        end = time.monotonic() + 10
        while os.path.exists("/proc/%d" % module) and time.monotonic() < end:
            with open("/proc/%d/stat" % module) as f:
                if f.read().split(")")[-1].split()[0] == "Z":
                    break
            time.sleep(0.05)
        gone = not os.path.exists("/proc/%d" % module)
        if not gone:
            with open("/proc/%d/stat" % module) as f:
                gone = f.read().split(")")[-1].split()[0] == "Z"
        if not gone:
            os.kill(module, 9)
        self.assertTrue(gone, "the module ran on without its host")

    def test_the_host_goes_on_after_a_module_that_was_killed(self):
        """A module killed with SIGKILL leaves the machine as it was when
        the module started, with no handler of its own in the vector
        table: the host is back in its town at once, idles, and still
        hears its caller's hang-up."""
        proc, line, module = self.host_in_the_module()
        os.kill(module, 9)
        line.mark = len(line.got)
        self.assertTrue(line.read_until(b"You are back in town", timeout=10), line.got[-300:])
        used = cpu_seconds(proc.pid)
        time.sleep(3)
        self.assertLess(cpu_seconds(proc.pid) - used, 0.5, "the host idles after the module")
        line.sock.close()
        hung_up = time.monotonic()
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertLess(time.monotonic() - hung_up, 15)


if __name__ == "__main__":
    unittest.main()
