"""Nodes of every kind on one LORD directory: a node of each kind holds
ELDERON.DAT with all sharing denied while a node of each kind opens it;
and visits of each kind into files that dosemu2 left in lower case.  The
sim and dosemu2 keep each other out, both ways, as two nodes of one kind do
(the sim takes dosemu2's host locks); DOSBox keeps no DOS sharing at all, so
it neither refuses nor is refused, and the module warns there, as it does
not on dosemu2's drives (the DOSBox tests' case, run here)."""
import os
import pathlib
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import dosbox
import dosemu
import lordvisit as lv

te = dosemu.dosbox_tests("test_elderon")

BUILD = pathlib.Path(os.environ.get("ELDERON_BUILD", "build"))
GOT, HELD = 0, 32               # HOLD's exit code: the open's DOS error
KINDS = ("sim", "DOSBox", "dosemu2")
WANT = {                        # holds: {opens: what the open gets}
    "sim": {"sim": HELD, "DOSBox": GOT, "dosemu2": HELD},
    "DOSBox": {"sim": GOT, "DOSBox": GOT, "dosemu2": GOT},
    "dosemu2": {"sim": HELD, "DOSBox": GOT, "dosemu2": HELD},
}


class SimRun:
    """HOLD on the sim machine, in the LORD directory, as the emulators' runs go."""

    def __init__(self, lord, args):
        self.proc = subprocess.Popen([str(BUILD / "sim" / "tests" / "hold")] + args.split(),
                                     cwd=str(lord), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.out = b""

    def held(self):
        return self.says(b"held")

    def says(self, word):
        if select.select([self.proc.stdout], [], [], 0)[0]:
            self.out += os.read(self.proc.stdout.fileno(), 100)
        return word in self.out

    def wait_to_say(self, word, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not self.says(word) and self.proc.poll() is None:
            time.sleep(0.02)
        return self.says(word)

    def wait(self):
        self.proc.wait(60)
        self.proc.stdout.close()
        self.rc = self.proc.returncode
        return self


def hold(kind, lord, ms):
    args = "ELDERON.DAT %d" % ms
    if kind == "sim":
        return SimRun(lord, args)
    machine = dosbox if kind == "DOSBox" else dosemu
    return machine.start("tools/HOLD.COM", args, lord=lord, stdout=True, screen=False, timeout=90)


def is_held(run, lord):
    if isinstance(run, SimRun):
        return run.held()
    if isinstance(run, dosbox.Run):     # its output reaches the file only as the file closes
        return has_open(run.proc.pid, lord / "ELDERON.DAT")
    return b"held" in (run.file("_OUT.TXT") or b"")


def has_open(pid, path):
    fds = "/proc/%d/fd" % pid
    try:
        return any(os.readlink(os.path.join(fds, fd)) == str(path) for fd in os.listdir(fds))
    except OSError:
        return False


@dosemu.skip_unless_available
class Kinds(unittest.TestCase):
    def test_which_kind_of_node_keeps_out_which(self):
        top = pathlib.Path(tempfile.mkdtemp(prefix="kinds-"))
        self.addCleanup(shutil.rmtree, str(top), True)
        lords = {}
        for kind in KINDS:
            lords[kind] = top / kind
            lords[kind].mkdir()
            (lords[kind] / "ELDERON.DAT").write_bytes(b"")
        holders = {kind: hold(kind, lords[kind], 15000) for kind in KINDS}
        end = time.monotonic() + 40
        held = lambda: all(is_held(holders[k], lords[k]) for k in KINDS)     # noqa: E731
        while time.monotonic() < end and not held():
            time.sleep(0.05)
        self.assertTrue(held(), holders)
        opens = {(h, o): hold(o, lords[h], 0) for h in KINDS for o in KINDS}
        got = {h: {o: opens[h, o].wait().rc for o in KINDS} for h in KINDS}
        self.assertEqual([k for k in KINDS if holders[k].proc.poll() is not None], [],
                         "holders that let go before every open was made")
        for h in holders.values():
            h.wait()
        self.assertEqual(got, WANT)
        self.assertEqual([holders[k].rc for k in KINDS], [GOT] * 3)


@dosemu.skip_unless_available
class Again(unittest.TestCase):
    def test_a_file_a_sim_node_closed_is_free_to_dosemu2_till_the_node_opens_it_again(self):
        # the sim node keeps running between its two opens, as LORDHOST does
        # between the files of a visit
        lord = pathlib.Path(tempfile.mkdtemp(prefix="again-"))
        self.addCleanup(shutil.rmtree, str(lord), True)
        (lord / "ELDERON.DAT").write_bytes(b"")
        node = SimRun(lord, "ELDERON.DAT 60000 L:GO.FLG")
        self.addCleanup(lambda: node.proc.poll() is None and node.proc.kill())
        self.assertTrue(node.wait_to_say(b"free"), node.out)
        self.assertEqual(hold("dosemu2", lord, 0).wait().rc, GOT)
        (lord / "GO.FLG").write_bytes(b"")
        self.assertTrue(node.wait_to_say(b"held"), node.out)
        self.assertEqual(hold("dosemu2", lord, 0).wait().rc, HELD)
        (lord / "GO.FLG").unlink()
        self.assertEqual(node.wait().rc, GOT)


def info(number, name):
    return b"%d\r\n3\r\n0\r\n0\r\n0\r\n%s\r\n" % (number, name)


@dosemu.skip_unless_available
class Names(unittest.TestCase):
    def test_every_kind_finds_files_in_lower_case_and_makes_no_second(self):
        # LORD's files as a dosemu2 node leaves them; then a visit of each
        # kind, one after the other, for players 1 to 3
        old = {"elderon.dat": lv.ledger_record("Olaf", 9, 1), "lognow.txt": b"old news\r\n",
               "mail1.dat": b"one\r\n", "mail2.dat": b"two\r\n", "mail3.dat": b"three\r\n"}
        d = lv.lord_dir(self, dict(old, **{"INFO.2": info(2, b"Bjorn"), "INFO.3": info(3, b"Cnut")}))
        rc, out, _ = lv.run_sim(d, ["DOOR.SYS", "1"], keys=b"CW   ", clock="2026-03-05T00:00:10")
        self.assertEqual(rc, 0, out)
        for machine, node in ((dosbox, "2"), (dosemu, "3")):
            r = machine.run("ELDERON.EXE", "DOOR.SYS " + node, lord=d, keys=["CW   "], timeout=120)
            self.assertEqual(r.rc, 0, r.log)
        names = sorted(n.upper() for n in os.listdir(d))
        self.assertEqual(sorted(set(names)), names, "a second file beside one in another case")
        for name, data in old.items():
            self.assertIn(name, os.listdir(d))
            self.assertTrue(lv.read(d, name).startswith(data), name)
        ledger = lv.read(d, "ELDERON.DAT")
        self.assertEqual([ledger[i:i + 36][:5].rstrip(b"\0") for i in range(0, len(ledger), 36)],
                         [b"Olaf", b"Barak", b"Bjorn", b"Cnut"])


@dosemu.skip_unless_available
class Sharing(te.Sharing):
    machine = dosemu
    warns = False
    test_the_warning_is_on_the_local_screen = None      # DOSBox's wiring of a port with no line


if __name__ == "__main__":
    unittest.main()
