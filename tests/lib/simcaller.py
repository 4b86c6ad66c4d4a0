"""simcaller -- the sim ELDERON with a caller's socket on COM1 (PC_COM1=fd:N),
in a LORD directory whose DOOR.SYS names COM1 at 19200 bit/s."""
import os
import socket
import subprocess

import callerline
import lordvisit as lv


def remote_dir(test):
    d = lv.lord_dir(test)
    door = lv.read(d, "DOOR.SYS").split(lv.CRLF)
    door[0], door[1] = b"COM1:", b"19200"
    with open(os.path.join(d, "DOOR.SYS"), "wb") as f:
        f.write(lv.CRLF.join(door))
    return d


class Caller(callerline.Line):
    """The sim ELDERON with a caller's socket on COM1."""

    def __init__(self, test, d, clock=None, rate=None, hang_up_first=False, line="fd"):
        self.d = d
        env = dict(os.environ)
        for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_COM1", "PC_INT14"):
            env.pop(k, None)
        env["PC_SCREEN"] = os.path.join(d, "screen.dump")
        env["PC_LINE_LOG"] = os.path.join(d, "line.log")
        if clock:
            env["PC_CLOCK"] = clock
        if rate:
            env["PC_CLOCK_RATE"] = str(rate)
        ours, theirs = socket.socketpair()
        callerline.Line.__init__(self, ours)
        env["PC_COM1"] = "fd:%d" % theirs.fileno()
        if hang_up_first:
            ours.close()
        self.proc = subprocess.Popen([lv.SIM_ELDERON, "DOOR.SYS", "1"], cwd=d, env=env,
                                     pass_fds=[theirs.fileno()], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        theirs.close()
        test.addCleanup(self.kill)

    def finish(self, timeout=30):
        self.read_until(b"\0never", timeout=timeout)
        rc = self.proc.wait(timeout=timeout)
        return rc, lv.screen_rows(os.path.join(self.d, "screen.dump"))

    def line_log(self):
        return (lv.read(self.d, "line.log") or b"").decode().splitlines()
