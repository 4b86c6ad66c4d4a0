"""The release archive as a sysop meets it: its names, FILE_ID.DIZ and the
guide as file areas and an 80-column screen take them; then, in DOSBox, the
archive unpacked into a LORD directory, ELDCFG.EXE from it typed through
the set-up the guide tells, and the module started exactly as 3RDPARTY.DAT
then says, for a local visit and for remote ones over the serial lines of
the archive's DOSBOX.CNF."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile
from concurrent.futures import ThreadPoolExecutor

import dosbox
import test_remote as tr        # the caller's line and the clock, as the remote calls have them
from test_remote import lv

SRC = os.environ.get("ELDERON_SRC", "../..")
BUILD = os.environ.get("ELDERON_BUILD", os.path.join(SRC, "build"))

NAMES = ["DOSBOX.CNF", "ELDCFG.EXE", "ELDERON.DOC", "ELDERON.EXE", "FILE_ID.DIZ", "HISTORY.TXT",
         "SHELL.COM"]
SCRIPTS = ["lordnode-dosbox.sh", "lordnode-dosemu.sh", "lordnode.py"]     # for the BBS's Linux
CRLF = b"\r\n"
DROP_PATH = r"C:\BBS\NODE*\DOOR.SYS"

# What LORD left in its directory before the module came: a player on node 1
# and node 2, the day's news, another module in the list.
OLD_NEWS = b"`2  Barak has slain the Red Dragon!" + CRLF + lv.SEPARATOR + CRLF
OLD_LIST = b"OTHERIGM.EXE *" + CRLF + b"`2Some other place" + CRLF


def version():
    with open(os.path.join(SRC, "release", "version.h")) as f:
        return re.search(r'#define ELDERON_VERSION "([^"]+)"', f.read()).group(1)


def pack(folder):
    """The archive of the images built for the tests, as tools/release.sh makes it."""
    out = os.path.join(folder, "ELDERON.ZIP")
    subprocess.run(["sh", os.path.join(SRC, "tools", "release.sh"), "--images",
                    os.path.join(BUILD, "dos"), "--out", out],
                   check=True, stdout=subprocess.DEVNULL)
    return out


def lines(data):
    """CR LF lines of a text; a text without its last line end is refused."""
    assert data.endswith(CRLF), data[-20:]
    return data[:-2].split(CRLF)


def door_sys(port, speed):
    door = lv.read(lv.FIXTURE, "DOOR.SYS").split(CRLF)
    door[0], door[1] = port, speed
    return CRLF.join(door)


def serial_lines(cnf):
    """The serial1= settings of DOSBOX.CNF, the commented-out ones too."""
    return [m.group(1) for m in re.finditer(rb"^#?(serial1=.*?)\r$", cnf, re.M)]


class Archive(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="release-")
        cls.zip = zipfile.ZipFile(pack(cls.tmp))

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()
        shutil.rmtree(cls.tmp, True)

    def test_names_are_dos_names_and_the_version_is_everywhere(self):
        names = sorted(set(self.zip.namelist()) - set(SCRIPTS))
        self.assertEqual(names, NAMES)
        for n in names:
            self.assertRegex(n, r"^[A-Z0-9_]{1,8}\.[A-Z0-9_]{1,3}$")
        for n in SCRIPTS:
            self.assertEqual(self.zip.getinfo(n).external_attr >> 16 & 0o777, 0o755, n)
            with open(os.path.join(SRC, "release", n), "rb") as f:
                self.assertEqual(self.zip.read(n), f.read(), n)
        v = version().encode()
        self.assertIn(b"ELDERON " + v, self.zip.comment)
        self.assertTrue(self.zip.read("FILE_ID.DIZ").startswith(b"ELDERON v" + v + b" - "))
        self.assertIn(b"ELDERON " + v, lines(self.zip.read("ELDERON.DOC"))[0])
        self.assertIn(b"ELDERON " + v, self.zip.read("DOSBOX.CNF"))
        # the history's newest entry is this version's
        entries = re.findall(rb"^ (\d+\.\d+) ", self.zip.read("HISTORY.TXT"), re.M)
        self.assertEqual(entries[:1], [v], "HISTORY.TXT has no entry for this version first")
        for n in ("ELDERON.EXE", "ELDCFG.EXE"):
            with open(os.path.join(BUILD, "dos", n), "rb") as f:
                self.assertEqual(self.zip.read(n), f.read(), n)

    def test_memory_the_guide_gives(self):
        # The image is code and the data segment's stored part; at run time
        # the PSP, the code and a data segment of 64 KB: 105 KB today.
        self.assertIn(b"About 110 KB of free conventional memory", self.zip.read("ELDERON.DOC"))
        self.assertLessEqual(256 + len(self.zip.read("ELDERON.EXE")) + 65536, 110 * 1024)

    def test_texts_fit_a_file_area_and_an_80_column_screen(self):
        diz = lines(self.zip.read("FILE_ID.DIZ"))
        self.assertLessEqual(len(diz), 10)
        for name, width in (("FILE_ID.DIZ", 45), ("ELDERON.DOC", 79), ("DOSBOX.CNF", 79),
                            ("HISTORY.TXT", 79)):
            data = self.zip.read(name)
            self.assertNotIn(b"\r\r", data, name)
            for i, line in enumerate(lines(data)):
                self.assertNotIn(b"\r", line, "%s line %d: a lone CR" % (name, i + 1))
                self.assertNotIn(b"\n", line, "%s line %d: a lone LF" % (name, i + 1))
                self.assertLessEqual(len(line), width, "%s line %d" % (name, i + 1))
                self.assertFalse(any(b < 32 for b in line), "%s line %d" % (name, i + 1))
                line.decode("cp437")
        self.assertIn("─".encode("cp437"), self.zip.read("FILE_ID.DIZ"), "CP437, not UTF-8")

    def test_guide_gives_the_serial_lines_of_the_fragment(self):
        guide = self.zip.read("ELDERON.DOC")
        cnf = serial_lines(self.zip.read("DOSBOX.CNF"))
        self.assertEqual(len(cnf), 2)
        for line in cnf:
            self.assertIn(b"      " + line + CRLF, guide)
        # the per-call script's line, its port a variable, is test_guide_script's to run
        shown = {l for l in re.findall(rb"^ +(serial1=.*?)\r$", guide, re.M) if b"$" not in l}
        self.assertEqual(shown, set(cnf), "every serial line of the guide is one the tests run")


class Install(unittest.TestCase):
    """One LORD directory, set up once with ELDCFG; each visit starts from it."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="release-")
        lord = os.path.join(cls.tmp, "lord")
        os.makedirs(os.path.join(lord, "BBS", "NODE1"))
        os.makedirs(os.path.join(lord, "BBS", "NODE2"))
        with zipfile.ZipFile(pack(cls.tmp)) as z:
            z.extractall(lord)
            cls.cnf = z.read("DOSBOX.CNF")
        files = {
            "INFO.1": lv.read(lv.FIXTURE, "INFO.1"),
            "INFO.2": lv.read(lv.FIXTURE, "INFO.1"),
            "LOGNOW.TXT": OLD_NEWS,
            "3RDPARTY.DAT": OLD_LIST,
            os.path.join("BBS", "NODE1", "DOOR.SYS"): door_sys(b"COM0:", b"0"),
            os.path.join("BBS", "NODE2", "DOOR.SYS"): door_sys(b"COM1:", b"19200"),
        }
        for name, data in files.items():
            with open(os.path.join(lord, name), "wb") as f:
                f.write(data)
        # The set-up the guide tells: D, S, B, then A, then Q.
        r = dosbox.run(os.path.join(lord, "ELDCFG.EXE"), fixture=lord, timeout=120, keys=[
            "d", DROP_PATH.lower() + "\r", "s", "Sysop Tester\r", "b", "Dragon BBS\r", "a", " ", "q"])
        cls.cfg_run = r
        cls.lord = os.path.join(cls.tmp, "set-up")
        shutil.copytree(str(r.dir), cls.lord, ignore=shutil.ignore_patterns("_*"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def entry(self, node):
        """The command line LORD runs for the module, its * put in for the node."""
        listed = lines(lv.read(self.lord, "3RDPARTY.DAT"))
        line = next(l for l in listed if l.startswith(b"ELDERON.EXE ")).decode()
        return line.replace("*", str(node)).split(" ", 1)

    def test_eldcfg_adds_the_module_and_saves_the_path(self):
        self.assertEqual(self.cfg_run.rc, 0, self.cfg_run.log)
        self.assertEqual(lv.read(self.lord, "3RDPARTY.DAT"), OLD_LIST +
                         b"ELDERON.EXE " + DROP_PATH.encode() + b" *" + CRLF +
                         b"`2The `%Elderon" + CRLF)
        self.assertEqual(lines(lv.read(self.lord, "ELDERON.CFG")),
                         [b"Sysop Tester", b"Dragon BBS", b"1", b"1", DROP_PATH.encode()])
        guide = lv.read(self.lord, "ELDERON.DOC")
        for line in lines(lv.read(self.lord, "3RDPARTY.DAT"))[2:]:
            self.assertRegex(guide, rb"\r\n +" + re.escape(line) + rb"\r\n", "the guide shows the entry")
        self.assertEqual(lv.read(self.lord, "LOGNOW.TXT"), OLD_NEWS +
                         b"`3       The `%Elderon`3 has been spotted outside of Town!" + CRLF +
                         lv.SEPARATOR + CRLF)

    def check_visit(self, d, text, start):
        """The judgement the visit showed, in LORD's files and the ledger."""
        obj, worthy = lv.outcome(text)
        self.assertIsNotNone(obj, text[-2000:])
        news = lv.read(self.lord, "LOGNOW.TXT")
        mail = lv.read(d, "MAIL1.DAT")
        if worthy:
            tip = lv.TIPS.index(mail.split(CRLF)[1])
            self.assertTrue(lv.consistent(start - 2, obj, True, tip, span=120))
            self.assertEqual(mail, lv.expected_mail("W", tip))
            self.assertEqual(lv.read(d, "LOGNOW.TXT"), news + lv.news_lines("Barak", "W"))
        else:
            self.assertTrue(lv.consistent(start - 2, obj, False, span=120))
            self.assertIsNone(mail)
            self.assertEqual(lv.read(d, "LOGNOW.TXT"), news)
        self.assertEqual(lv.read(d, "ELDERON.DAT"),
                         lv.ledger_record("Barak", 1, time.localtime().tm_mday))

    def local_visit(self):
        image, args = self.entry(1)
        self.assertEqual(args, r"C:\BBS\NODE1\DOOR.SYS 1")
        start = tr.now_seconds()
        r = dosbox.run(os.path.join(self.lord, image), args, fixture=self.lord,
                       keys=["CW   "], timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        screen = "\n".join(r.rows)
        self.assertIn("Back to Town", screen)
        self.check_visit(str(r.dir), screen, start)

    def remote_visit(self, serial, serial1, before=()):
        image, args = self.entry(2)
        self.assertEqual(args, r"C:\BBS\NODE2\DOOR.SYS 2")
        start = tr.now_seconds()
        r = dosbox.start(os.path.join(self.lord, image), args, fixture=self.lord,
                         serial=serial, serial1=serial1, before=before, timeout=150)
        line = tr.Line(r.accept() if serial == "nullmodem" else r.connect())
        line.type(b"C", b"Your choice")
        line.type(b"W", b"Speaking to the Elderon")
        while line.read_until(b"<MoRE>", timeout=60):     # the line's end ends the wait
            line.type(b" ", b"<MoRE>")
        got = line.rest()
        r.wait()
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn(b"Sysop Tester, Dragon BBS", got)
        self.assertTrue(got.endswith(b"Back to Town\r\n"), got[-100:])
        self.check_visit(str(r.dir), got.decode("latin-1"), start)

    def visit_behind_a_telnet_bbs_outside_dosbox(self):
        line = serial_lines(self.cnf)[0].decode()
        self.assertIn(" port:5001 ", line)
        self.remote_visit("nullmodem", line[len("serial1="):].replace(" port:5001 ", " port:{port} "))

    def visit_on_dosbox_s_modem(self):
        line = serial_lines(self.cnf)[1].decode()
        self.assertTrue(line.endswith(" listenport:2323"), line)
        # ANSWER.COM answers the call, as the BBS would before it starts LORD.
        self.remote_visit("modem", line[len("serial1="):].replace(":2323", ":{port}"),
                          before=["ANSWER.COM"])

    def visit_started_by_lord_s_stand_in(self):
        # LORDHOST.EXE, a LORD of our own, runs the module list's second
        # entry through DOS exec with its * put in, over the nullmodem line.
        line = serial_lines(self.cnf)[0].decode()[len("serial1="):]
        r = dosbox.start(os.path.join(BUILD, "dos", "LORDHOST.EXE"), r"C:\BBS\NODE2\DOOR.SYS 2",
                         fixture=self.lord, serial="nullmodem",
                         serial1=line.replace(" port:5001 ", " port:{port} "), timeout=150)
        line = tr.Line(r.accept())
        line.type(b"Barak\r", b"warrior?")
        line.type(b" ", b"<MoRE>")
        line.type(b"2", b"What now")
        line.type(b"C", b"Your choice")
        line.type(b"W", b"Speaking to the Elderon")
        while line.pause_before(b"What now"):
            line.type(b" ", b"<MoRE>")
        self.assertIn(b"What now", line.got[line.mark:], line.got[-600:])
        line.type(b"Q", b"What now")
        got = line.rest(timeout=30)
        r.wait()
        self.assertEqual(r.rc, 0, r.log)
        text = got.decode("latin-1")
        self.assertIn("Sysop Tester, Dragon BBS", text, "ELDERON spoke on the line")
        self.assertIsNotNone(lv.outcome(text)[0], text[-1500:])
        self.assertLess(text.index("Back to Town"), text.rindex("What now"))
        self.assertEqual(lv.read(str(r.dir), "ELDERON.DAT")[:6], b"Barak\0")

    def test_visits_as_lord_starts_them(self):
        """A local visit, the two remote lines of DOSBOX.CNF, and LORD's
        stand-in running the entry: four DOSBox runs side by side."""
        calls = (self.local_visit, self.visit_behind_a_telnet_bbs_outside_dosbox,
                 self.visit_on_dosbox_s_modem, self.visit_started_by_lord_s_stand_in)
        with ThreadPoolExecutor(len(calls)) as pool:
            runs = [(c.__name__, pool.submit(c)) for c in calls]
        for name, run in runs:
            with self.subTest(name):
                run.result()

if __name__ == "__main__":
    unittest.main()
