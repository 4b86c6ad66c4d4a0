"""ELDERON on the sim machine started from each kind of drop file but
DOOR.SYS: the status line it draws, the event cut a caller sees, and the
PCBoard file it leaves on disk."""
import os
import socket
import subprocess
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor

import lordvisit as lv
import realvisits

ELDERON = lv.SIM_ELDERON
DROP = os.path.join(lv.SRC, "tests", "fixtures", "drop")
INFO = b"1\r\n3\r\n\r\n\r\n\r\nDana\r\n"
CLOCK = "2026-12-18T10:00:00"
REAL = realvisits.REAL


def folder(test, fixture):
    """A LORD folder holding INFO.1 and the fixture's drop file; returns (folder, name)."""
    name = os.path.basename(fixture)
    return lv.folder(test, {"INFO.1": INFO, name: read(os.path.join(DROP, fixture))}, "drop-"), name


def read(path):
    with open(path, "rb") as f:
        return f.read()


def screen(path):
    """(rows, attributes) of a screen dump."""
    data = read(path)
    rows = [data[i * 81:i * 81 + 80].decode("latin-1") for i in range(25)]
    base = 25 * 81
    attrs = [[int(data[base + r * 161 + 2 * c:base + r * 161 + 2 * c + 2], 16) for c in range(80)]
             for r in range(25)]
    return rows, attrs


def run(d, name, keys=b"G", env_extra=None, timeout=60):
    env = dict(os.environ, PC_CLOCK=CLOCK, PC_SCREEN=os.path.join(d, "screen.dump"))
    env.pop("PC_CLOCK_RATE", None)
    env.update(env_extra or {})
    return subprocess.run([ELDERON, name, "1"], cwd=d, input=keys, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


class LocalCalls(unittest.TestCase):
    # fixture, line 24 from column 1, node field attribute, "Sec=" shown, flags on line 25
    CASES = [
        ("pcb_local/PCBOARD.SYS", "3 (Local) JOHN DOE ", 0x0B, False, "(A)(P)"),
        ("pcb_oldlocal/PCBOARD.SYS", "      (Local) SYSOP  ", 0x70, False, "(B)"),
        ("callinfo_local/CALLINFO.BBS", "7 (Local) ANNA LEE - SPRINGFIELD", 0x0B, True, ""),
        ("dorinfo_local/DORINFO2.DEF", "2 (Local) JANE DOE - GOTHAM", 0x0B, True, ""),
        ("generic/GENERIC.SYS", "      ", 0x70, False, ""),
    ]

    def test_status_line_of_each_kind(self):
        for fixture, line24, attr, sec, flags in self.CASES:
            with self.subTest(fixture=fixture):
                d, name = folder(self, fixture)
                p = run(d, name)
                self.assertEqual(p.returncode, 0, p.stdout)
                rows, attrs = screen(os.path.join(d, "screen.dump"))
                self.assertTrue(rows[23].startswith(line24), rows[23])
                self.assertEqual(attrs[23][0], attr)
                self.assertEqual(rows[23][68:73], "10:00", rows[23])
                self.assertEqual("Sec=" in rows[24], sec, rows[24])
                for f in ("(A)", "(B)", "(P)"):
                    self.assertEqual(f in rows[24], f in flags, rows[24])
                if fixture.startswith("generic"):
                    self.assertNotIn("(", rows[23])

    def test_pcboard_file_after_the_call(self):
        # newer layout: minutes left (40) at 109, credit -3 at 78 as it was;
        # older layout: everything as it was (credit -2 at 119)
        for fixture, changes in (("pcb_local/PCBOARD.SYS", {109: 40, 110: 0}),
                                 ("pcb_oldlocal/PCBOARD.SYS", {})):
            with self.subTest(fixture=fixture):
                d, name = folder(self, fixture)
                before = bytearray(read(os.path.join(d, name)))
                p = run(d, name)
                self.assertEqual(p.returncode, 0, p.stdout)
                for off, v in changes.items():
                    before[off] = v
                self.assertEqual(read(os.path.join(d, name)), bytes(before))

    def test_line_based_files_stay_as_they_were(self):
        for fixture in ("callinfo_local/CALLINFO.BBS", "dorinfo_local/DORINFO2.DEF",
                        "generic/GENERIC.SYS"):
            with self.subTest(fixture=fixture):
                d, name = folder(self, fixture)
                before = read(os.path.join(d, name))
                self.assertEqual(run(d, name).returncode, 0)
                self.assertEqual(read(os.path.join(d, name)), before)

    def test_blank_pcboard_file_is_a_read_error(self):
        d, name = folder(self, "pcb_blank/PCBOARD.SYS")
        p = run(d, name)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"Error reading system file -> ", p.stdout)


class BadPcboardFiles(unittest.TestCase):
    def test_garbage_lf_only_or_cut_short_says_so_at_start_up(self):
        real = read(os.path.join(REAL, "synchronet-3.22a", "dos-door-dosemu", "PCBOARD.SYS"))
        cases = {
            "garbage": bytes((i * 37 + 11) & 0xFF for i in range(200)),
            "lf-only": b"-1\n 0\nDANA EXAMPLE\nCOM1:\n38400\n" * 6,
            "cut short": real[:60],
        }
        for what, data in cases.items():
            with self.subTest(what=what):
                d = lv.folder(self, {"INFO.1": INFO, "PCBOARD.SYS": data}, "badpcb-")
                p = run(d, "PCBOARD.SYS", timeout=30)
                self.assertEqual(p.returncode, 1, p.stdout)
                self.assertRegex(p.stdout, rb"^No UART (for COM\d+|at [0-9A-F]+h \(COM\d\)): "
                                           rb"give the caller's port as PORT:AAAA:X or PORT:F:n\r\n$")
                self.assertEqual(read(os.path.join(d, "PCBOARD.SYS")), data)


class RemoteCaller(unittest.TestCase):
    def test_event_cut_is_shown_once(self):
        d, name = folder(self, "pcb_remote/PCBOARD.SYS")
        lsn = socket.socket()
        lsn.bind(("127.0.0.1", 0))
        lsn.listen(1)
        lsn.settimeout(30)
        port = lsn.getsockname()[1]
        env = dict(os.environ, PC_CLOCK=CLOCK, PC_COM1="connect:127.0.0.1:%d" % port,
                   PC_SCREEN=os.path.join(d, "screen.dump"))
        env.pop("PC_CLOCK_RATE", None)
        prog = subprocess.Popen([ELDERON, name, "1"], cwd=d, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: prog.poll() is None and prog.kill())
        conn, _ = lsn.accept()
        conn.settimeout(30)
        got = b""
        sent = False
        while True:
            try:
                chunk = conn.recv(4096)
            except socket.timeout:
                break
            if not chunk:
                break
            got += chunk
            if not sent and b"Elderon v1.0" in got:
                conn.sendall(b"G")
                sent = True
        conn.close()
        lsn.close()
        prog.communicate(timeout=30)
        self.assertEqual(prog.returncode, 0)
        self.assertEqual(got.count(b"Time Adjusted due to event."), 1, got[:400])
        self.assertIn(b"Back to Town", got)
        image = read(os.path.join(d, name))
        self.assertEqual(image[109:111], (20).to_bytes(2, "little"))   # 30 cut to 20
        rows, attrs = screen(os.path.join(d, "screen.dump"))
        self.assertTrue(rows[23].startswith("3 (9600E) EVE  "), rows[23])    # error-corrected
        self.assertEqual(attrs[23][0], 0x0B)


class Lines:
    """Listeners for COM1 to COM4 that keep whatever the program sends."""

    def __init__(self, test):
        self.env = {}
        self.socks = []
        self.got = {n: b"" for n in range(1, 5)}
        self.threads = []
        for n in range(1, 5):
            lsn = socket.socket()
            lsn.bind(("127.0.0.1", 0))
            lsn.listen(1)
            lsn.settimeout(60)
            self.socks.append(lsn)
            self.env["PC_COM%d" % n] = "connect:127.0.0.1:%d" % lsn.getsockname()[1]
            t = threading.Thread(target=self.absorb, args=(n, lsn), daemon=True)
            t.start()
            self.threads.append(t)
        test.addCleanup(self.close)

    def absorb(self, n, lsn):
        try:
            conn, _ = lsn.accept()
            conn.settimeout(60)
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                self.got[n] += chunk
            conn.close()
        except OSError:
            pass

    def close(self):
        for s in self.socks:
            s.close()


class RealFiles(unittest.TestCase):
    def visit(self, rel):
        """(run, drop file before, after, screen rows, what each COM port received)."""
        name = os.path.basename(rel)
        before = realvisits.read(rel)
        d = lv.folder(self, {"INFO.1": INFO, name: before}, "real-")
        lines = Lines(self)
        p = run(d, name, env_extra=lines.env)
        lines.close()
        for t in lines.threads:
            t.join(10)
        dump = os.path.join(d, "screen.dump")
        rows = screen(dump)[0] if os.path.exists(dump) else []
        return p, before, read(os.path.join(d, name)), rows, lines.got

    def test_lf_only_files_all_round(self):
        # a Unix BBS: DOOR.SYS, INFO.1 and ELDERON.CFG all with LF line ends
        files = {"INFO.1": b"1\n3\n\n\n\nDana\n",
                 "ELDERON.CFG": b"Sam Sysop\nThe Test Board\n0\n0\n/bbs/door.sys\n",
                 "door.sys": read(os.path.join(REAL, "wwiv-5.x", "linux", "door.sys"))}
        d = lv.folder(self, files, "lf-")
        lines = Lines(self)
        p = run(d, "door.sys", env_extra=lines.env)
        lines.close()
        for t in lines.threads:
            t.join(10)
        self.assertEqual(p.returncode, 0, p.stdout)
        got = lines.got[1]
        self.assertIn(b"Sam Sysop, The Test Board", got)
        self.assertIn(b"Dana", got)
        self.assertIn(b"Back to Town", got)

    def test_time_used_up_reaches_the_caller(self):
        # a minute left on a fast machine clock: the caller is told, not cut off
        lines = realvisits.read("synchronet-3.22a/dos-door-dosemu/DOOR.SYS").split(b"\r\n")
        lines[18] = b"1"
        d = lv.folder(self, {"INFO.1": INFO, "DOOR.SYS": b"\r\n".join(lines)}, "expire-")
        caller = Lines(self)
        p = run(d, "DOOR.SYS", keys=b"", env_extra=dict(caller.env, PC_CLOCK_RATE="20"))
        caller.close()
        for t in caller.threads:
            t.join(10)
        self.assertEqual(p.returncode, 0, p.stdout)
        self.assertIn(b"System Time Expired!", caller.got[1])
        rows = screen(os.path.join(d, "screen.dump"))[0]
        self.assertTrue(any("System Time Expired!" in r for r in rows[:23]), rows)

    def test_every_real_drop_file_gives_its_visit(self):
        visits = realvisits.VISITS
        self.assertEqual(realvisits.drop_files(), [v[0] for v in visits])
        with ThreadPoolExecutor(8) as pool:
            results = list(pool.map(self.visit, [v[0] for v in visits]))
        for v, (p, before, after, rows, got) in zip(visits, results):
            with self.subTest(path=v[0]):
                realvisits.check(self, v, p.returncode, p.stdout, rows, got, before, after)


if __name__ == "__main__":
    unittest.main()
