"""The machine's own test programs on the sim, run as the DOSBox tests run
them and held to what DOSBox recorded: standard output, the files they leave,
the exit code and the screen, byte for byte.

The run conditions follow tests/lib/dosbox.py: a fresh folder as the current
directory with the same files in it, the command tail split at blanks and tabs
as the dos start-up code splits it, standard output redirected to _OUT.TXT in
that folder (PC_STDOUT, the sim's "> _OUT.TXT") where DOSBox redirects it, and
the screen read after the program.  What differs is only what the programs
never see: DOSBox's folder also holds the image, the exit-code batch and the
screen dumper, and DOSBox clears the screen with CLS where the sim powers on
with the screen CLS leaves (blank, attribute 07h, cursor home)."""
import os
import pathlib
import shutil
import socket
import subprocess
import tempfile
import unittest

import dosbox
import timerreport
from peer import read_until

SRC = pathlib.Path(os.environ.get("ELDERON_SRC", pathlib.Path(__file__).parents[2]))
BUILD = pathlib.Path(os.environ.get("ELDERON_BUILD", SRC / "build"))
GOLDEN = SRC / "tests" / "dosbox" / "golden"
OUT = "_OUT.TXT"
HARNESS = {OUT, "_SCREEN.DMP"}


def blank_screen(*rows):
    """A dump of a screen that CLS cleared and the given rows were typed on."""
    text = b"".join(r.encode("latin-1").ljust(80) + b"\n" for r in rows)
    text += (b" " * 80 + b"\n") * (25 - len(rows))
    return text + (b"07" * 80 + b"\n") * 25


class Run:
    def __init__(self, test, prog, tail="", files=None, stdout=True, keys=b"",
                 timeout=60, wiring=None, peer=None):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="machine-"))
        test.addCleanup(shutil.rmtree, str(self.dir), True)
        for name, data in (files or {}).items():
            (self.dir / name).write_bytes(data)
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        env["PC_SCREEN"] = str(self.dir / "_SCREEN.DMP")
        if stdout:
            env["PC_STDOUT"] = OUT
        env.update(wiring or {})
        p = subprocess.Popen([str(BUILD / "sim" / "tests" / prog)] + tail.split(),
                             cwd=str(self.dir), env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            if peer:
                peer()
            self.console, _ = p.communicate(keys, timeout=timeout)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.rc = p.returncode          # console: what reached it as plain bytes
        self.stdout = self.take(OUT) if stdout else None
        self.screen = self.take("_SCREEN.DMP")

    def take(self, name):
        p = self.dir / name
        return p.read_bytes() if p.exists() else None

    def files(self):
        """The names the program left in its folder, beside the harness's."""
        return sorted(n for n in os.listdir(str(self.dir)) if n not in HARNESS)


class Seam(unittest.TestCase):
    def test_hooks_files_and_formatting_match_golden(self):
        r = Run(self, "seam", files={"HIDDEN.DAT": b"x"})
        self.assertEqual(r.rc, 5)
        self.assertEqual(r.stdout, (GOLDEN / "seam.txt").read_bytes())
        self.assertEqual(r.files(), ["HIDDEN.DAT"], "SEAM.TMP was left behind")
        # redirected output is not drawn: only the hooked teletype's "abc" is
        # there, as DOSBox leaves it, and nothing reached the console
        self.assertEqual(r.screen, blank_screen("abc"))
        self.assertEqual(r.console, b"")

    def test_screen_matches_golden(self):
        r = Run(self, "seam", "SCREEN", stdout=False)
        self.assertEqual(r.rc, 0)
        self.assertEqual(r.take("SCREEN.TXT"), (GOLDEN / "seam_screen_out.txt").read_bytes())
        self.assertEqual(r.screen, (GOLDEN / "seam_screen.txt").read_bytes())
        self.assertEqual(r.files(), ["SCREEN.TXT"])


class StandardOutput(unittest.TestCase):
    LINE = b"hello 3 args, first 'one'\r\n"

    def test_command_line_and_exit_code(self):
        r = Run(self, "hello", "one  two\tthree")
        self.assertEqual((r.rc, r.stdout), (3, self.LINE))
        self.assertEqual(r.screen, blank_screen())

    def test_console_output_is_drawn_and_reaches_the_host(self):
        r = Run(self, "hello", "one  two\tthree", stdout=False)
        self.assertEqual((r.rc, r.console), (3, self.LINE))
        self.assertEqual(r.screen, blank_screen(self.LINE[:-2].decode()))

    def test_the_teletype_still_draws_while_standard_output_is_redirected(self):
        r = Run(self, "hello", "TTY")
        self.assertEqual(r.stdout, b"hello 1 args, first 'TTY'\r\n")
        self.assertEqual(r.screen, blank_screen("hello 1 args, first 'TTY'"))


BREAKS_DOS = [      # as MS-DOS answers; DOSBox 0.74 raises int 23h for none (tests/dosbox)
    b"BREAK OFF, break, time: 0, key waits", b"BREAK OFF, break, status: 1, key gone",
    b"BREAK OFF, Ctrl-C, time: 0, key waits", b"BREAK OFF, Ctrl-C, status: 1, key gone",
    b"BREAK ON, break, time: 1, key waits", b"BREAK ON, break, status: 1, key gone",
    b"BREAK ON, Ctrl-C, time: 1, key gone", b"BREAK ON, Ctrl-C, status: 1, key gone",
]


class Breaks(unittest.TestCase):
    def test_dos_raises_23h_at_its_checks(self):
        # A flagged Ctrl-Break or a waiting Ctrl-C raises int 23h (after "^C")
        # at console calls, and with BREAK ON at every call; the 0000h key a
        # Ctrl-Break leaves is read away by the console, not by the BIOS.
        r = Run(self, "breaks")
        self.assertEqual(r.rc, 0)
        lines = [l for l in r.stdout.split(b"\r\n") if l and l != b"^C"]
        self.assertEqual(lines, BREAKS_DOS)


class Timer(unittest.TestCase):
    def test_counts_ten_seconds_and_stops_when_unhooked(self):
        # the same bounds as on DOSBox, at the same real-time rate
        r = Run(self, "timer", timeout=90)
        self.assertEqual(r.rc, 0)
        timerreport.check(self, r.stdout)


class Serial(unittest.TestCase):
    def test_polled_uart_talks_to_the_peer(self):
        # DOSBox's nullmodem dials the test when DTR rises; the sim's line
        # dials before the program starts: the program sees the same UART
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(20)
        got = []

        def peer():                             # held open till the program ends
            conn, _ = listener.accept()
            self.addCleanup(conn.close)
            conn.settimeout(20)
            got.append(read_until(conn, 64, b"\n"))
            conn.sendall(b"hello")              # only after the program spoke
            got.append(read_until(conn, 5))
        wiring = {"PC_COM1": "connect:127.0.0.1:%d" % listener.getsockname()[1]}
        r = Run(self, "uart", wiring=wiring, peer=peer)
        self.assertEqual(got, [b"READY\r\n", b"HELLO"])
        self.assertEqual(r.rc, 7, "carrier should show on while the peer is there")


class Keys(unittest.TestCase):
    def test_typed_keys_arrive_with_the_codes_dosbox_is_served(self):
        text = "abcdefghijklmnopqrstuvwxyz0123456789 \t"
        r = Run(self, "keyread", keys=text.encode() + b"\x1b[19~\r\x1b")
        self.assertEqual(r.rc, 0)
        want = ["%04x" % dosbox.key_code(c) for c in text]
        want += ["%04x" % k for k in (dosbox.F8, dosbox.ENTER, dosbox.ESC)]
        self.assertEqual(r.stdout.decode().split(), want)


if __name__ == "__main__":
    unittest.main()
