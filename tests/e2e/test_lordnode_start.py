"""The release's per-call scripts refuse a start they cannot make, with one
line on standard error and exit code 1, before any emulator runs."""
import os
import subprocess
import tempfile
import shutil
import unittest

import lordvisit as lv

SCRIPT = os.path.join(lv.SRC, "release", "lordnode-%s.sh")


class Start(unittest.TestCase):
    def test_what_is_missing_is_said(self):
        lord, drop = tempfile.mkdtemp(), tempfile.mkdtemp()
        for d in (lord, drop):
            self.addCleanup(shutil.rmtree, d, True)
        good = {"LORD_DIR": lord, "DROP_DIR": drop, "LORD_CMD": "LORD.BAT %N"}
        cases = [  # emulator, arguments, environment over the good one, what is said
            ("dosbox", ["telnet", "1"], {}, "LINE must be port:N or stdio"),
            ("dosbox", ["stdio"], {}, "usage: lordnode-dosbox.sh LINE NODE"),
            ("dosemu", ["stdio", "x"], {}, "usage: lordnode-dosbox.sh LINE NODE"),
            ("dosbox", ["stdio", "1"], {"LORD_DIR": "/nonexistent"}, "LORD_DIR must name a folder"),
            ("dosbox", ["stdio", "1"], {"DROP_DIR": ""}, "DROP_DIR must name a folder"),
            ("dosbox", ["stdio", "1"], {"LORD_CMD": ""}, "LORD_CMD must say how LORD starts"),
            ("dosbox", ["stdio", "1"], {"DOSBOX": "/nonexistent"},
             "cannot run /nonexistent: No such file or directory"),
            ("dosemu", ["stdio", "1"], {}, "no SHELL.COM in " + lord),
        ]
        for emulator, args, env, said in cases:
            with self.subTest(emulator=emulator, args=args, env=env):
                p = subprocess.run([SCRIPT % emulator] + args, env={**os.environ, **good, **env},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertTrue(p.stderr.startswith(b"lordnode: " + said.encode()), p.stderr)
                self.assertEqual(p.stderr.count(b"\n"), 1, p.stderr)
                self.assertEqual(p.stdout, b"", "nothing reaches the caller's line")
        self.assertEqual(os.listdir(lord), [], "nothing written into LORD's directory")


if __name__ == "__main__":
    unittest.main()
