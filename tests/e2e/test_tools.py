"""The scripts a sysop or a maintainer runs: release.sh's width check in any
locale, play.sh's LORD directory gone at the end unless kept, and the test
ports' range taken from the environment."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import lordvisit as lv

PLAY = os.path.join(lv.SRC, "tools", "play.sh")


class ReleaseWidth(unittest.TestCase):
    def release_tree(self, guide_line):
        """A copy of the sources release.sh packs, with one more line in the guide."""
        tree = tempfile.mkdtemp(prefix="elderon-release-test-")
        self.addCleanup(shutil.rmtree, tree, True)
        os.makedirs(os.path.join(tree, "tools"))
        for f in ("release.sh", "deps.sh"):
            shutil.copy(os.path.join(lv.SRC, "tools", f), os.path.join(tree, "tools"))
        shutil.copytree(os.path.join(lv.SRC, "release"), os.path.join(tree, "release"))
        with open(os.path.join(tree, "release", "ELDERON.DOC"), "a", encoding="utf-8") as f:
            f.write(guide_line + "\n")
        return tree

    def test_guide_width_is_counted_in_cp437_bytes_in_every_locale(self):
        # U+251C U+2310 are CP437's C3h A9h: in a UTF-8 locale, one character
        cases = [("x" * 77 + "\u251c\u2310", 0), ("x" * 78 + "\u251c\u2310", 1)]
        for line, refused in cases:
            tree = self.release_tree(line)
            out = os.path.join(tree, "ELDERON.ZIP")
            p = subprocess.run(["sh", os.path.join(tree, "tools", "release.sh"), "--images",
                                os.path.join(lv.BUILD, "dos"), "--out", out],
                               env=dict(os.environ, LC_ALL="C.UTF-8"), cwd=tree,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            err = p.stderr.decode("latin-1")
            self.assertNotIn("multibyte", err)
            self.assertEqual(p.returncode, refused, err)
            self.assertEqual(os.path.exists(out), not refused, err)
            if refused:
                self.assertRegex(err, r"ELDERON\.DOC: line \d+ is 80 columns wide")


@unittest.skipUnless(os.path.realpath(lv.BUILD) == os.path.realpath(os.path.join(lv.SRC, "build")),
                     "play.sh builds into the source tree's build/")
class PlayLeavesNoFolder(unittest.TestCase):
    def test_lord_directory_goes_at_the_end_unless_kept(self):
        for args, kept in (([], False), (["--keep"], True)):
            tmp = tempfile.mkdtemp(prefix="elderon-play-test-")
            self.addCleanup(shutil.rmtree, tmp, True)
            env = dict(os.environ, TMPDIR=tmp)
            for k in ("PC_CLOCK", "PC_CLOCK_RATE", "PC_COM1", "PC_SCREEN"):
                env.pop(k, None)
            p = subprocess.run(["sh", PLAY] + args, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
            text = p.stdout.decode("latin-1")
            self.assertEqual(p.returncode, 0, text[-2000:])
            left = glob.glob(os.path.join(tmp, "lord-*"))
            self.assertEqual(len(left), 1 if kept else 0, (args, left))
            self.assertIn("ELDERON ended with exit code 0", text)
            said = "The LORD directory is kept: " if kept else "The LORD directory %s/lord-" % tmp
            self.assertIn(said, text)


class TestPorts(unittest.TestCase):
    def reserve(self, value):
        code = "import ports; print(ports.reserve())"
        env = dict(os.environ, ELDERON_TEST_PORTS=value)
        return subprocess.run([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30)

    def test_ports_come_from_the_range_the_environment_names(self):
        for _ in range(5):
            p = self.reserve("23001-23004")
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertIn(int(p.stdout), range(23001, 23005))
        p = self.reserve("")
        self.assertIn(int(p.stdout), range(10000, 65536))
        for bad in ("23001", "2-1", "x-y", "0-80", "1-65536"):
            p = self.reserve(bad)
            self.assertNotEqual(p.returncode, 0, bad)
            self.assertIn(b"ELDERON_TEST_PORTS", p.stderr, bad)


if __name__ == "__main__":
    unittest.main()
