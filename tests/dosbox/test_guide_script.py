"""The guide's lines for the per-call scripts (section "When your BBS starts
the door"), run as a BBS runs them: the export of the two folders, then the
script for node 1 on a port of the BBS's or on its pty, where the caller
plays from LORD's town (LORDHOST.EXE, as the guide's LORD_CMD starts LORD)
to the Elderon and back.  tests/dosemu runs the dosemu2 line."""
import importlib.util
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import unittest

import callerline
from guidetext import guide, section

SRC = os.environ.get("ELDERON_SRC", "../..")

# the per-call script's node, loaded by its path: tests/dosemu has a
# test_lordnode of its own
_spec = importlib.util.spec_from_file_location(
    "dosbox_test_lordnode", os.path.join(SRC, "tests", "dosbox", "test_lordnode.py"))
_lordnode = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_lordnode)
ScriptNode = _lordnode.ScriptNode


def script_lines():
    """The export line and the scripts' lines of the section."""
    text = section(guide(), "WHEN YOUR BBS STARTS THE DOOR")
    export = re.findall(r"^      (export .*)$", text, re.M)
    runs = re.findall(r"^      (LORD_CMD=.* \$LORD_DIR/lordnode-\w+\.sh \S+ 1)$", text, re.M)
    return export, runs


class GuideScript(ScriptNode):
    emulator = "dosbox"
    lord_bat = b"@C:\\LORDHOST.EXE D:\\NODE%1\\DOOR.SYS %1 PORT:3F8:4,DSR\r\n"
    lord_cmd = None     # the guide's, but where it names LORD itself

    def test_the_guides_line_plays_a_call(self):
        export, runs = script_lines()
        self.assertEqual(len(export), 1)
        self.assertEqual(len(runs), 2, runs)
        line = [r for r in runs if "lordnode-%s.sh" % self.emulator in r][0]
        lord, drop = self.folders("node1")
        for name in ("lordnode-dosbox.sh", "lordnode-dosemu.sh", "lordnode.py"):
            shutil.copy(os.path.join(SRC, "release", name), lord)
        with open(os.path.join(lord, "LORD.BAT"), "wb") as f:
            f.write(self.lord_bat)
        words = shlex.split(export[0])[1:]
        self.assertEqual([w.split("=")[0] for w in words], ["LORD_DIR", "DROP_DIR"])
        setting = "export LORD_DIR=%s DROP_DIR=%s" % (shlex.quote(lord), shlex.quote(drop))
        if self.lord_cmd:
            line = "LORD_CMD=" + shlex.quote(self.lord_cmd) + line[line.index("' ") + 1:]
        how = line.split()[-2]
        env = dict(os.environ, **self.env)
        if how == "stdio":
            proc, caller = self.on_pty(["sh", "-c", setting + "; " + line], env)
        else:
            self.assertEqual(how, "port:5001")
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            line = line.replace("port:5001", "port:%d" % listener.getsockname()[1])
            proc = subprocess.Popen(["sh", "-c", setting + "; " + line], env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, start_new_session=True)
            listener.settimeout(60)
            caller = listener.accept()[0]
            listener.close()
            self.addCleanup(caller.close)
        self.addCleanup(lambda: proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL))
        c = callerline.Line(caller)
        c.wait = 90
        c.town_and_back()
        got = c.rest(timeout=30)
        self.assertEqual(proc.wait(timeout=60), 0, proc.stderr.read())
        self.assertIn(b"Registered to", got, "ELDERON spoke on the BBS's line")
        self.assertIn(b"You are back in town", got)
        self.assertTrue(got.endswith(b"Back to the BBS\r\n"), got[-200:])


if __name__ == "__main__":
    unittest.main()
