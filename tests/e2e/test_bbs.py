"""The BBS in a box (tools/bbs.py): telnet callers on their own nodes, each
on a sim machine running LORDHOST, which starts the sim ELDERON through DOS
exec from 3RDPARTY.DAT and carries out its mail in the roster."""
import os
import socket
import struct
import subprocess
import shutil
import signal
import sys
import time
import unittest

import lordvisit as lv
from bbsbox import BBS, CLOCK, Board, Caller

NEXT_DAY = "2026-03-06T10:00:00"
ROSTER_SIZE = 64


def worthy_at(s):
    return lv.draw(s) % 50 + 1 <= lv.WORTHY_MAX


def roster(d):
    """{name: (number, experience, gold, mail_read, strength, children, charm, defence, hit points)}"""
    data = lv.read(d, "ROSTER.DAT") or b""
    out = {}
    for i in range(len(data) // ROSTER_SIZE):
        rec = data[i * ROSTER_SIZE:(i + 1) * ROSTER_SIZE]
        name = rec[:32].split(b"\0")[0].decode()
        number, _graphics, exp, gold, mail_read, *stats = struct.unpack("<hhiii5h", rec[32:58])
        out[name] = (number, exp, gold, mail_read) + tuple(stats)
    return out


def worthy_keys(callers):
    """A key for each caller at the pause before the verdict, timed so that
    the verdict's draw falls inside a run of four worthy seconds."""
    now = callers[0].machine_seconds()
    s = next(s for s in range(int(now) + 2, int(now) + 120)
             if all(worthy_at(t) for t in (s - 1, s, s + 1, s + 2)))
    for c in callers:
        time.sleep(max(0, s + 0.5 - c.machine_seconds()))
        c.type(b" ", b"<MoRE>")


class BBSInABox(unittest.TestCase):
    def test_each_drop_file_starts_the_node(self):
        """--drop: DOOR32.SYS with the caller's socket as the inherited
        handle, DORINFO1.DEF, and a module that reads LORD's CHAIN.TXT."""
        for drop, name in (("door32", "DOOR32.SYS"), ("dorinfo", "DORINFO1.DEF"),
                           ("chain", "DOOR.SYS")):
            with self.subTest(drop=drop):
                board = Board(self, nodes=1, args=["--drop", drop])
                c = Caller(self, board)
                c.log_in(b"Barak")
                c.to_the_verdict(b"W")
                c.back_in_town()
                c.type(b"Q", b"What now")
                self.assertTrue(c.read_until(b"Back to the BBS"), c.got[-300:])
                self.assertTrue(board.wait_for("node 1: free again (the host ended with 0)"))
                self.assertIn(b"Registered to", c.got, "the module played")
                self.assertEqual(len(lv.read(board.lord, "ELDERON.DAT")), 36)
                self.assertTrue(os.path.exists(os.path.join(board.lord, "NODE1", name)))
                entry = lv.read(board.lord, "3RDPARTY.DAT").split(lv.CRLF)[0]
                self.assertEqual(entry, b"ELDERON.EXE CHAIN.TXT *" if drop == "chain" else
                                 b"ELDERON.EXE NODE*\\" + name.encode() + b" *")

    def test_two_callers_at_once_play_the_module_from_the_town(self):
        board = Board(self, nodes=2)
        a, b = Caller(self, board), Caller(self, board)
        a.log_in(b"Barak")
        b.log_in(b"Conan")
        third = socket.create_connection(("127.0.0.1", board.port))
        self.addCleanup(third.close)
        third.settimeout(10)
        self.assertIn(b"All nodes are busy", third.recv(1000))

        a.to_the_verdict(b"W")
        b.to_the_verdict(b"S")
        worthy_keys([a, b])
        a.back_in_town()
        b.back_in_town()
        for caller, gain in ((a, "10000 experience"), (b, "20 strength")):
            text = caller.got.decode("latin-1")
            self.assertEqual(lv.outcome(text)[1], True, text[-2000:])
            self.assertEqual(caller.since(0).count("You gain " + gain + "!"), 1)
        self.assertEqual(lv.read(board.lord, "INFO.1").split(lv.CRLF)[5], b"Barak")
        self.assertEqual(lv.read(board.lord, "INFO.2").split(lv.CRLF)[5], b"Conan")

        players = roster(board.lord)
        self.assertEqual(players["Barak"][:2], (1, 1 + 10000))
        self.assertEqual(players["Conan"][0], 2)
        self.assertEqual(players["Conan"][4], 10 + 20)
        self.assertEqual((players["Barak"][3], players["Conan"][3]), (0, 0))
        for n in (1, 2):        # read mail is taken away
            self.assertEqual((lv.read(board.lord, "MAIL%d.DAT" % n), lv.read(board.lord, "MAIL%d.OLD" % n)),
                             (None, None))

        # The mail read again gives nothing more; the news has both gifts.
        start = len(a.got)
        a.type(b"M", b"What now")
        a.type(b" ", b"<MoRE>")
        a.type(b"N", b"What now")
        a.type(b" ", b"<MoRE>")
        shown = a.since(start)
        self.assertIn("No more mail", shown)
        self.assertIn("The Elderon gave Barak more Experiance!", shown)
        self.assertIn("The Elderon gave Conan more Strength!", shown)
        self.assertEqual(roster(board.lord), players)

        # A second visit the same day is refused by the Elderon.
        a.type(b"1", b"What now")
        a.type(b"C", b"Your choice")
        self.assertTrue(a.read_until(b"You may not enter again today!"), a.got[-800:])
        a.back_in_town()
        a.type(b"Q", b"What now")
        self.assertTrue(a.read_until(b"Back to the BBS"))
        self.assertTrue(board.wait_for("node 1: free again (the host ended with 0)"))
        self.assertEqual(roster(board.lord), players)
        board.stop()

        # The next day: yesterday's news kept apart, and the Elderon's
        # letter comes again with the next gift, the old mail being read.
        board = Board(self, nodes=1, lord=board.lord, clock=NEXT_DAY)
        a = Caller(self, board)
        a.log_in(b"Barak")
        a.type(b"N", b"What now")
        a.type(b" ", b"<MoRE>")
        a.type(b"Y", b"What now")
        a.type(b" ", b"<MoRE>")
        today, yesterday = a.since(a.got.rindex(b"The news of the day")).split("Yesterday's news")
        self.assertNotIn("The Elderon gave", today)
        self.assertIn("The Elderon gave Barak more Experiance!", yesterday)
        start = len(a.got)
        a.to_the_verdict(b"W")
        worthy_keys([a])
        a.back_in_town()
        after = a.since(start)
        self.assertEqual(lv.outcome(a.got[start:].decode("latin-1"))[1], True, after[-2000:])
        self.assertIn("A letter from the Elderon!", after[after.index("You are back in town"):])
        self.assertEqual(roster(board.lord)["Barak"][:2], (1, 1 + 20000))

    def test_chain_file_entry_plays_a_whole_visit(self):
        lord = lv.folder(self, {"3RDPARTY.DAT": b"ELDERON.EXE CHAIN.TXT *\r\n`2The `%Elderon\r\n",
                                "ELDERON.CFG": b"The Sysop\r\nBBS in a Box\r\n1\r\n1\r\nCHAIN.TXT\r\n"},
                         "lord-bbs-")
        board = Board(self, nodes=1, lord=lord)
        a = Caller(self, board)
        a.log_in(b"Barak")
        a.to_the_verdict(b"K")
        worthy_keys([a])
        a.back_in_town()
        text = a.got.decode("latin-1")
        self.assertNotIn("could not start your visit", text)
        self.assertEqual(lv.outcome(text)[1], True, text[-2000:])
        self.assertIn("You gain 1 child!", a.since(0))
        chain = lv.read(lord, "CHAIN.TXT").split(lv.CRLF)
        self.assertEqual((chain[2], chain[14], chain[20]), (b"Telnet Caller 1", b"1", b"1"))
        a.type(b"Q", b"What now")
        self.assertTrue(board.wait_for("node 1: free again (the host ended with 0)"))
        console = lv.read(os.path.join(lord, "NODE1"), "console.txt")
        self.assertIn(b"Making User File. Please hold...  Finished!!", console)
        self.assertNotIn(b"\x1b", console)


class Closing(unittest.TestCase):
    def test_ctrl_c_at_the_boards_terminal_ends_each_visit_in_order(self):
        """A terminal's Ctrl-C is SIGINT to its whole foreground group: it
        must reach the board alone, whose SIGTERM is each node's lost
        carrier, and not end a node's machine wherever it was."""
        board = Board(self, nodes=1)
        a = Caller(self, board)
        a.log_in(b"Barak")
        a.type(b"1", b"What now")
        a.type(b"C", b"Your choice")
        self.assertTrue(a.read_until(b"Speaking to the Elderon"))
        os.killpg(board.proc.pid, signal.SIGINT)
        board.proc.wait(timeout=30)
        screen = lv.read(os.path.join(board.lord, "NODE1"), "screen.dump")
        self.assertIsNotNone(screen, "the node's machine did not end in order")
        self.assertIn(b"CARRIER DROPPED! Bye!", screen)


class LordFolder(unittest.TestCase):
    def test_a_file_or_a_folder_that_cannot_be_made_is_said_in_one_line(self):
        d = lv.folder(self, {}, "lord-bbs-")
        afile = os.path.join(d, "LORD.EXE")
        open(afile, "wb").close()
        for lord, said in [
                (afile, "bbs.py: --lord %s is a file, not LORD's folder\n" % afile),
                (os.path.join(afile, "SUB"), "bbs.py: --lord %s: cannot make the folder: Not a directory\n"
                 % os.path.join(afile, "SUB"))]:
            p = subprocess.run([sys.executable, BBS, "--port", "0", "--lord", lord, "--build", lv.BUILD],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            self.assertEqual((p.returncode, p.stdout, p.stderr.decode()), (1, b"", said))

    def test_a_new_folder_is_made_and_said(self):
        d = lv.folder(self, {}, "lord-bbs-")
        lord = os.path.join(d, "NEW", "LORD")
        board = Board(self, nodes=1, lord=lord)
        self.assertEqual(board.lines[0], "bbs.py: made the new LORD folder %s\n" % lord)
        self.assertTrue(os.path.exists(os.path.join(lord, "3RDPARTY.DAT")))


class TypedNames(unittest.TestCase):
    """The PC's letters stay in a typed name; control bytes and pictures never
    reach the roster or a screen."""

    def test_a_callers_letters_stay_in_the_name(self):
        board = Board(self, nodes=1)
        c = Caller(self, board)
        # ^A, ESC and a box picture are no letters; DEL takes back the X
        c.log_in(b"\x82l\x8ave \x01\x1b\xb3\xa4X\x7f")
        self.assertIn(b"\x82l\x8ave \xa4", c.got)
        self.assertNotIn(b"\xb3", c.got)
        self.assertEqual(lv.read(board.lord, "ROSTER.DAT")[:32].split(b"\0")[0], b"\x82l\x8ave \xa4")

    def test_the_sysops_keyboard_types_the_letters_its_terminal_sends(self):
        host = os.path.join(lv.BUILD, "sim", "lordhost")
        cases = [
            ("\u00e9l\u00e8ve".encode(), b"\x82l\x8ave"),      # UTF-8 from the terminal
            (b"\x82l\x8ave", b"\x82l\x8ave"),                  # the PC's own bytes
            ("a\u2603b\u00dfc\x01d".encode(), b"ab\xe1cd"),     # no glyph, no Ctrl-A
        ]
        for keys, name in cases:
            d = lv.lord_dir(self)
            env = dict(os.environ, PC_CLOCK=CLOCK)
            for k in ("PC_SCREEN", "PC_COM1", "PC_INT14", "PC_CLOCK_RATE"):
                env.pop(k, None)
            p = subprocess.run([host, "DOOR.SYS", "1"], cwd=d, input=keys + b"\r Q", env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(lv.read(d, "ROSTER.DAT")[:32].split(b"\0")[0], name, keys)


class WaitingNodes(unittest.TestCase):
    """A free node's LORDHOST is started before its caller and waits for
    the call on its own socket."""

    def waiting(self, board):
        """The board's children: the nodes' LORDHOSTs, by pid."""
        out = []
        for d in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % d) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[1]) == board.proc.pid:
                out.append(int(d))
        return out

    def state(self, pid):
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]

    def cpu_ns(self, pid):
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])

    def test_a_waiting_node_takes_no_cpu_and_a_new_one_keeps_the_last_calls_files(self):
        board = Board(self, nodes=1)
        first = self.waiting(board)
        self.assertEqual(len(first), 1, "one LORDHOST for the free node")
        before = self.cpu_ns(first[0])
        time.sleep(0.5)
        self.assertEqual(self.cpu_ns(first[0]), before, "a waiting node woke")
        folder = os.path.join(board.lord, "NODE1")
        self.assertFalse(os.path.exists(os.path.join(folder, "console.txt")))
        c = Caller(self, board)
        self.assertTrue(c.read_until(b"warrior?"), c.got)
        c.sock.close()                          # a hang-up at the first prompt
        self.assertTrue(board.wait_for("node 1: free again"), board.lines)
        end = time.time() + 10
        while time.time() < end and self.waiting(board) in ([], first):
            time.sleep(0.05)
        again = self.waiting(board)
        self.assertEqual(len(again), 1)
        self.assertNotEqual(again, first, "the node's LORDHOST is started again")
        screen = lv.read(folder, "screen.dump")
        self.assertIn(b"Carrier lost - the node is free.", screen or b"", "the last call's screen stays")
        self.assertIsNotNone(lv.read(folder, "console.txt"), "the last call's console stays")
        c = Caller(self, board)
        self.assertTrue(c.read_until(b"warrior?"), "the new node takes the next call")
        board.stop()
        self.assertFalse(any(os.path.exists("/proc/%d" % pid) for pid in again))

    def ready_folders(self, pid):
        """The lock folders node `pid` made ahead, each holding its file."""
        mark = "LCK..%d_" % pid
        found = []
        for kind in ("dosemu2_sh", "dosemu2_ex"):
            top = "/tmp/dosemu2_%d/%s" % (os.getuid(), kind)
            for name in os.listdir(top) if os.path.isdir(top) else []:
                inner = os.path.join(top, name)
                if name.startswith(".ready.") and any(f.startswith(mark) for f in os.listdir(inner)):
                    found.append(inner)
        return found

    def gone(self, pid):
        end = time.time() + 10
        while time.time() < end and os.path.exists("/proc/%d" % pid) and self.state(pid) != "Z":
            time.sleep(0.02)

    def test_a_waiting_node_ended_by_a_signal_leaves_no_folders_made_ahead(self):
        board = Board(self, nodes=1)
        (pid,) = self.waiting(board)
        end = time.time() + 10
        while time.time() < end and len(self.ready_folders(pid)) < 8:
            time.sleep(0.02)
        self.assertEqual(len(self.ready_folders(pid)), 8)
        os.kill(pid, signal.SIGTERM)
        self.gone(pid)
        self.assertEqual(self.ready_folders(pid), [])

    def test_a_waiting_node_gone_is_started_again_at_the_call(self):
        for drop in ("door.sys", "door32"):
            with self.subTest(drop=drop):
                board = Board(self, nodes=1, args=["--drop", drop])
                (pid,) = self.waiting(board)
                os.kill(pid, signal.SIGKILL)
                self.gone(pid)
                for folder in self.ready_folders(pid):     # what a node killed outright leaves
                    shutil.rmtree(folder, True)
                c = Caller(self, board)
                c.log_in(b"Barak")
                c.type(b"Q", b"What now")
                self.assertTrue(c.read_until(b"Back to the BBS"), c.got[-300:])
                self.assertTrue(board.wait_for("node 1: free again (the host ended with 0)"))

    def test_a_call_wiring_that_cannot_be_used_says_so(self):
        host = os.path.join(lv.BUILD, "sim", "lordhost")
        for value in ("99", "x", "1"):
            env = dict(os.environ, PC_CALL=value)
            p = subprocess.run([host, "DOOR.SYS", "1"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            self.assertEqual((p.returncode, p.stderr),
                             (3, b"PC_CALL=%s: no such socket to wait on\n" % value.encode()))
        ours, theirs = socket.socketpair()
        ours.close()                            # a board gone before the call
        p = subprocess.run([host, "DOOR.SYS", "1"], env=dict(os.environ, PC_CALL=str(theirs.fileno())),
                           pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        theirs.close()
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))


class HostStartUp(unittest.TestCase):
    def test_bad_starts_say_why_and_end_with_code_1(self):
        host = os.path.join(lv.BUILD, "sim", "lordhost")
        usage = b"USAGE: LORDHOST DROPFILE NODE [PORT:...]  (NODE: 1 to 3 digits)\r\n"
        cases = [
            (["DOOR.SYS"], usage),
            (["DOOR.SYS", "1;X"], usage),          # the node goes into file names and command lines
            (["DOOR.SYS", "1234"], usage),
            (["NOSUCH\\DOOR.SYS", "1"], b"Error opening system file -> NOSUCH\\DOOR.SYS\r\n"),
            (["USERS.TXT", "1"], b"Unknown BBS file type -> USERS.TXT\r\n"),
        ]
        for args, said in cases:
            d = lv.lord_dir(self)
            p = subprocess.run([host] + args, cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=30)
            self.assertEqual((p.returncode, p.stdout), (1, said), args)
            self.assertIsNone(lv.read(d, "ROSTER.DAT"))


if __name__ == "__main__":
    unittest.main()
