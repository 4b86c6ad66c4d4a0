"""The guide's script for a BBS that starts the door on a port of its own
for each call (section "When your BBS starts the door"), run as the BBS
runs it: it writes DOSBox's serial line for the port and starts DOSBox
without a window; DOSBox dials the BBS's port, where the caller plays from
LORD's town (LORDHOST.EXE, started by the script's LORD.BAT) to the Elderon
and back, the drop file read from the BBS's node folder as a DOSBox drive."""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

import callerline

SRC = os.environ.get("ELDERON_SRC", "../..")
sys.path.insert(0, os.path.join(SRC, "tests", "e2e"))
import lordvisit as lv  # noqa: E402
from test_guide import guide, section  # noqa: E402

BUILD = os.environ.get("ELDERON_BUILD", os.path.join(SRC, "build"))


def script():
    text = section(guide(), "WHEN YOUR BBS STARTS THE DOOR")
    m = re.search(r"^      #!/bin/sh\n.*?exec dosbox.*?\n", text, re.M | re.S)
    return "".join(line[6:] + "\n" for line in m.group(0).splitlines())


class GuideScript(unittest.TestCase):
    def test_the_script_runs_a_call_on_the_bbs_port(self):
        top = tempfile.mkdtemp(prefix="guide-dosbox-")
        self.addCleanup(shutil.rmtree, top, True)
        lord, drop = os.path.join(top, "lord"), os.path.join(top, "drop")
        shutil.copytree(lv.FIXTURE, lord)
        for name in ("ELDERON.EXE", "LORDHOST.EXE"):
            shutil.copy(os.path.join(BUILD, "dos", name), lord)
        with open(os.path.join(lord, "3RDPARTY.DAT"), "wb") as f:
            f.write(b"ELDERON.EXE D:\\NODE*\\DOOR.SYS *\r\n`2The `%Elderon\r\n")
        with open(os.path.join(lord, "LORD.BAT"), "wb") as f:
            f.write(b"@LORDHOST.EXE D:\\NODE%1\\DOOR.SYS %1\r\n")
        os.makedirs(os.path.join(drop, "node1"))
        door = lv.read(lv.FIXTURE, "DOOR.SYS").split(lv.CRLF)
        door[0], door[1] = b"COM1:", b"19200"
        with open(os.path.join(drop, "node1", "DOOR.SYS"), "wb") as f:
            f.write(lv.CRLF.join(door))
        text = script()
        text = re.sub(r"^LORD=\S+", "LORD=" + lord, text, flags=re.M)
        text = re.sub(r"^DROP=\S+", "DROP=" + drop, text, flags=re.M)
        path = os.path.join(top, "lordnode.sh")
        with open(path, "w") as f:
            f.write(text)

        listener = socket.socket()      # the BBS's port for this call
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        env = dict(os.environ, TMPDIR=top, HOME=top)
        proc = subprocess.Popen(["sh", path, str(port), "1"], env=env, cwd=top, start_new_session=True,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL))
        listener.settimeout(60)
        line = callerline.Line(listener.accept()[0])
        listener.close()
        self.addCleanup(line.sock.close)
        line.town_and_back()
        got = line.rest(timeout=30)
        self.assertEqual(proc.wait(timeout=60), 0)
        self.assertIn(b"Registered to", got, "ELDERON spoke on the BBS's port")
        self.assertIn(b"You are back in town", got)
        self.assertIn(b"Back to the BBS", got)
        with open(os.path.join(top, "lordnode1.conf")) as f:
            self.assertIn("serial1=nullmodem server:127.0.0.1 port:%d transparent:1 usedtr:1" % port,
                          f.read())


if __name__ == "__main__":
    unittest.main()
