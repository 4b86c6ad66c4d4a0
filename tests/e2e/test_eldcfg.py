"""ELDCFG on the sim machine: menu sessions typed on standard input, checked
against the files they leave and what they write."""
import os
import pathlib
import re
import subprocess
import tempfile
import unittest

import cfgsessions as sessions

BUILD = os.environ.get("ELDERON_BUILD", "build")
ELDCFG = os.path.join(BUILD, "sim", "eldcfg")
SRC = pathlib.Path(os.environ.get("ELDERON_SRC", pathlib.Path(__file__).resolve().parents[2]))

GOLDEN = SRC / "tests" / "eldcfg" / "golden"

ESC = b"\x1b"
FRESH = b"UnRegistered SysOp\r\nUnRegistered BBS\r\n0\r\n0\r\nC:\\BBS\\DORINFO*.DEF\r\n"
ENTRY = b"ELDERON.EXE %s *\r\n`2The `%%Elderon\r\n"
NEWS = sessions.NEWS
VERSION = re.search(rb'#define ELDERON_VERSION "([^"]+)"',
                    (SRC / "release" / "version.h").read_bytes()).group(1)
CLOSING = (ESC + b"[0;32mThanks for using " + ESC + b"[1;33mElderon" + ESC + b"[0;31m!!!"
           + ESC + b"[0;37m\r\n\r\n" + ESC + b"[0;36mELDCFG for ELDERON " + VERSION + b"\r\n")


def cfg(sysop=b"UnRegistered SysOp", board=b"UnRegistered BBS", added=0, dropfile=0,
        misc1=b"C:\\BBS\\DORINFO*.DEF"):
    return sessions.cfg(sysop, board, added, dropfile, misc1)


def run(folder, keys, timeout=60, **env_more):
    """Runs ELDCFG in folder with keys as its keyboard; returns what it wrote."""
    env = dict(os.environ, PC_CLOCK_RATE="20", **env_more)
    p = subprocess.run([os.path.abspath(ELDCFG)], cwd=folder, input=keys, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return p.returncode, p.stdout


def files(folder):
    out = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            out[name.upper()] = f.read()
    return out


# (name, files before, keys, files after; None: the file must not be there)
SESSIONS = [
    ("first start, quit", {}, b"Q",
     {"ELDERON.CFG": FRESH, "3RDPARTY.DAT": None, "LOGNOW.TXT": None}),
    ("lower-case quit, other keys ignored", {}, b"xz1q",
     {"ELDERON.CFG": FRESH}),
    ("add refused before a drop file is set", {}, b"A Q",
     {"ELDERON.CFG": FRESH, "3RDPARTY.DAT": None, "LOGNOW.TXT": None}),
    ("drop file, add, add again", {},
     b"Dc:\\bbs\\door.sys\rA A Q",
     {"ELDERON.CFG": cfg(added=1, dropfile=1, misc1=b"C:\\BBS\\DOOR.SYS"),
      "3RDPARTY.DAT": ENTRY % b"C:\\BBS\\DOOR.SYS", "LOGNOW.TXT": NEWS}),
    ("names keep their case", {},
     b"SVexmoor the Sly\rBQuillmarsh bbs\rQ",
     {"ELDERON.CFG": cfg(sysop=b"Vexmoor the Sly", board=b"Quillmarsh bbs")}),
    ("entries: largest lengths, Backspace, Ctrl-X, Enter alone", {},
     b"S" + b"s" * 40 + b"\rB" + b"b" * 90 + b"\rDabc\x18x\by\bz\rQ",
     {"ELDERON.CFG": cfg(sysop=b"s" * 31, board=b"b" * 75, dropfile=1, misc1=b"Z")}),
    ("an empty drop file still counts as set", {}, b"D\rQ",
     {"ELDERON.CFG": cfg(dropfile=1, misc1=b"")}),
    ("an empty drop file is no entry LORD can start", {}, b"D\rA Q",
     {"ELDERON.CFG": cfg(dropfile=1, misc1=b""), "3RDPARTY.DAT": None, "LOGNOW.TXT": None}),
    ("add after the list was deleted by hand",
     {"ELDERON.CFG": cfg(added=1, dropfile=1, misc1=b"DOOR.SYS")}, b"A Q",
     {"ELDERON.CFG": cfg(added=1, dropfile=1, misc1=b"DOOR.SYS"),
      "3RDPARTY.DAT": ENTRY % b"DOOR.SYS", "LOGNOW.TXT": NEWS}),
    ("add over a Ctrl-Z, after blank lines",
     {"ELDERON.CFG": cfg(dropfile=1, misc1=b"X"), "3RDPARTY.DAT": b"A.EXE\r\n`2A\r\n\r\n\x1a",
      "LOGNOW.TXT": b"news\r\n\x1a"}, b"A Q",
     {"ELDERON.CFG": cfg(added=1, dropfile=1, misc1=b"X"),
      "3RDPARTY.DAT": b"A.EXE\r\n`2A\r\n\r\n" + ENTRY % b"X", "LOGNOW.TXT": b"news\r\n" + NEWS}),
    ("uninstall", {"ELDERON.CFG": cfg(added=1, dropfile=1, misc1=b"X"),
                   "3RDPARTY.DAT": b"A.EXE\r\n`2A\r\n" + ENTRY % b"X" + b"\r\nB.EXE\r\n`2B\r\n"},
     b"U3\r Q",
     {"ELDERON.CFG": cfg(added=0, dropfile=1, misc1=b"X"),
      "3RDPARTY.DAT": b"A.EXE\r\n`2A\r\nB.EXE\r\n`2B\r\n"}),
    ("uninstall with a wrong number changes no file but the flag",
     {"ELDERON.CFG": cfg(added=1, dropfile=1), "3RDPARTY.DAT": b"A\r\n\r\nB\r\n"},
     b"U21\r Q",
     {"ELDERON.CFG": cfg(added=0, dropfile=1), "3RDPARTY.DAT": b"A\r\n\r\nB\r\n"}),
    ("uninstall keeps the modules past line 20",
     {"3RDPARTY.DAT": b"".join(b"M%d.EXE\r\n" % i for i in range(1, 41))},
     b"U 5\r Q",
     {"3RDPARTY.DAT": b"".join(b"M%d.EXE\r\n" % i for i in range(1, 41) if i not in (5, 6))}),
    ("uninstall takes out an entry past line 20, from the listing's second page",
     {"3RDPARTY.DAT": b"".join(b"M%d.EXE\r\n" % i for i in range(1, 41))},
     b"U 35\r Q",
     {"3RDPARTY.DAT": b"".join(b"M%d.EXE\r\n" % i for i in range(1, 41) if i not in (35, 36))}),
    ("a drop-file path too long for the module list is refused; the longest fits",
     {"3RDPARTY.DAT": b"A.EXE\r\n"},
     b"D" + b"p" * 67 + b"\r A " + b"D" + b"q" * 66 + b"\rA Q",
     {"ELDERON.CFG": cfg(added=1, dropfile=1, misc1=b"Q" * 66),
      "3RDPARTY.DAT": b"A.EXE\r\n" + ENTRY % (b"Q" * 66), "LOGNOW.TXT": NEWS}),
    ("settings with LF line ends", {"ELDERON.CFG": b"Vex\nBBS\n1\n1\nX\n"}, b"Q",
     {"ELDERON.CFG": cfg(sysop=b"Vex", board=b"BBS", added=1, dropfile=1, misc1=b"X")}),
]


@unittest.skipUnless(os.path.exists(ELDCFG), "sim/eldcfg is not built")
class Sessions(unittest.TestCase):
    def test_sessions(self):
        for name, before, keys, after in SESSIONS:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                for fname, data in before.items():
                    with open(os.path.join(d, fname), "wb") as f:
                        f.write(data)
                rc, out = run(d, keys)
                self.assertEqual(rc, 0)
                self.assertTrue(out.endswith(CLOSING + ESC + b"[0m"), out[-200:])
                got = files(d)
                for fname, want in after.items():
                    self.assertEqual(got.get(fname), want, fname)
                self.assertNotIn("3RDPARTY.$$$", got)
                self.assertNotIn("ELDERON.$$$", got)

    def test_first_start_messages_and_menu(self):
        with tempfile.TemporaryDirectory() as d:
            rc, out = run(d, b"Q")
        made = (ESC + b"[1;32mMaking CONFIG File. Please hold...  " + ESC
                + b"[0;31mFinished!! \r\n\r\n")
        self.assertTrue(out.startswith(made), out[:120])
        self.assertIn(b"Elderon's Configsuration\r\n", out)
        self.assertIn(b"(Currently " + ESC + b"[1;36mC:\\BBS\\DORINFO*.DEF" + ESC + b"[0;32m)", out)
        self.assertIn(b"(Currently " + ESC + b"[1;36mUnRegistered SysOp" + ESC + b"[0;32m)", out)
        self.assertIn(ESC + b"[1;32mYour choice, warrior:" + ESC + b"[1;37m Q\r\n", out)

    def test_messages_of_the_keys(self):
        with tempfile.TemporaryDirectory() as d:
            _, out = run(d, b"A DVex\rA A S\rB\rQ")
        pause = ESC + b"[0;32m<MoRE>" + b"\b \b" * 6
        self.assertIn(ESC + b"[0;31mPlease change the path to the drop file first!\r\n" + pause, out)
        self.assertIn(ESC + b"[0;36mElderon" + ESC + b"[0;32m is added to 3RDPARTY.DAT.\r\n" + pause, out)
        self.assertIn(ESC + b"[0;36mElderon" + ESC + b"[1;36m is already added to 3RDPARTY.DAT\r\n"
                      + pause, out)
        self.assertIn(b" " + ESC + b"[1;35m: " + ESC + b"[1;37mDORINFO*.DEF" + b"\b \b" * 12
                      + b"VEX\r\n", out)
        self.assertIn(b"Vexmoor" + b"\b \b" * 7 + b"\r\n", out)
        self.assertIn(b"Quillmarsh" + b"\b \b" * 10 + b"\r\n", out)

    def test_uninstall_listing(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "3RDPARTY.DAT"), "wb") as f:
                f.write(b"A.EXE\r\n\r\n")
            _, out = run(d, b"U0\r Q")
        self.assertIn(ESC + b"[1;35m1 ." + ESC + b"[0;36m A.EXE\r\n", out)
        self.assertIn(ESC + b"[1;35m2 ." + ESC + b"[0;35m Blank Line " + ESC + b"[0;31m=-\r\n", out)
        self.assertIn(ESC + b"[1;35m20." + ESC + b"[0;35m Blank Line", out)
        self.assertIn(b"Which Line # is ELDERON.EXE on? \r\n" + ESC + b"[0;35m : " + ESC
                      + b"[1;33m0\r\n", out)

    def test_a_settings_file_that_cannot_be_made_is_said_at_start_and_at_quit(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "ELDERON.CFG"))        # a folder of that name
            _, out = run(d, b" Q")
            self.assertEqual(sorted(os.listdir(d)), ["ELDERON.$$$", "ELDERON.CFG"])
        self.assertNotIn(b"Finished!!", out)
        self.assertIn(b"Unable to make ELDERON.CFG!\r\n" + ESC + b"[0;32m<MoRE>", out)
        self.assertIn(b"Unable to Save Changes..  \r\n" + ESC + b"[0;31mThe new settings are kept in "
                      b"ELDERON.$$$", out)

    def test_too_long_a_path_says_the_limit(self):
        with tempfile.TemporaryDirectory() as d:
            _, out = run(d, b"D" + b"p" * 67 + b"\r Q")
        self.assertIn(ESC + b"[0;31mThe drop file's path may be at most 66 characters long!\r\n", out)

    def test_settings_not_read_whole_are_kept(self):
        old = b"Vex\r\nQuill\r\n1\r\n1\r\nC:\\X"       # the last line has no line end
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "ELDERON.CFG"), "wb") as f:
                f.write(old)
            _, out = run(d, b"Q")
            got = files(d)
        self.assertEqual(got["ELDERON.BAK"], old)
        self.assertEqual(got["ELDERON.CFG"], cfg(sysop=b"Vex", board=b"Quill", added=1, dropfile=1,
                                                 misc1=b""))
        self.assertTrue(out.endswith(CLOSING + ESC + b"[0;31mELDERON.CFG was not read whole: the old"
                                     b" file is kept as ELDERON.BAK\r\n" + ESC + b"[0m"), out[-200:])

    def test_uninstall_that_cannot_rewrite_the_list_keeps_added(self):
        listing = b"A.EXE\r\n" + ENTRY % b"DOOR.SYS"
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "ELDERON.CFG"), "wb") as f:
                f.write(cfg(added=1, dropfile=1, misc1=b"DOOR.SYS"))
            path = os.path.join(d, "3RDPARTY.DAT")
            with open(path, "wb") as f:
                f.write(listing)
            os.chmod(path, 0o444)
            try:
                _, out = run(d, b"U2\r Q")
            finally:
                os.chmod(path, 0o644)
            got = files(d)
        self.assertIn(ESC + b"[0;31mUnable to rewrite 3RDPARTY.DAT!  Nothing was changed.\r\n", out)
        self.assertEqual(got["3RDPARTY.DAT"], listing)
        self.assertEqual(got["ELDERON.CFG"], cfg(added=1, dropfile=1, misc1=b"DOOR.SYS"))
        self.assertNotIn("3RDPARTY.$$$", got)

    def test_read_only_settings_are_not_saved(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "ELDERON.CFG")
            with open(path, "wb") as f:
                f.write(FRESH)
            os.chmod(path, 0o444)
            try:
                _, out = run(d, b"SNew\rQ")
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), FRESH)
                self.assertEqual(os.listdir(d), ["ELDERON.CFG"])
            finally:
                os.chmod(path, 0o644)
        self.assertTrue(out.endswith(CLOSING + ESC + b"[0;31mUnable to Save Changes..  \r\n"
                                     + ESC + b"[0m"), out[-200:])


@unittest.skipUnless(os.path.exists(ELDCFG), "sim/eldcfg is not built")
class AsInDosbox(unittest.TestCase):
    """The sessions whose output DOSBox recorded: the sim must write the same."""

    def test_sessions(self):
        for name, (before, keys, after, golden) in sessions.SESSIONS.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                for fname, data in before.items():
                    with open(os.path.join(d, fname), "wb") as f:
                        f.write(data)
                rc, out = run(d, keys.encode("latin-1"))
                self.assertEqual(rc, 0)
                got = files(d)
                for fname, want in after.items():
                    self.assertEqual(got.get(fname), want, fname)
                self.assertEqual(out, (GOLDEN / golden).read_bytes())

    def test_screen(self):
        # with the machine's console driver, and on a console without one
        # (as under dosemu2), where ELDCFG draws the same through the BIOS
        for driver in ("", "none"):
            with self.subTest(PC_ANSI=driver), tempfile.TemporaryDirectory() as d:
                screen = os.path.join(d, "SCREEN.OUT")
                _, out = run(d, sessions.SCREEN_KEYS.encode("latin-1"), PC_SCREEN=screen,
                             PC_ANSI=driver)
                with open(screen, "rb") as f:
                    self.assertEqual(f.read(), (GOLDEN / sessions.SCREEN_GOLDEN).read_bytes())
                self.assertEqual(ESC in out, not driver, "escape codes reach a driver only")


if __name__ == "__main__":
    unittest.main()
