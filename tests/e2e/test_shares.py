"""LORD's directory on a network drive: the sim machine with PC_DRIVE_C on a
share of a private smbd on the loopback address, each sim process a machine
of its own with its own connection.  What ends the start-up; DOS's sharing
modes across machines as on the local drive; create-new races, delete,
rename, missing files and folders; many nodes' visits at once, losing
nothing; and the faults a network brings: a server that stops answering, a
server restarted mid-visit, a node killed while it holds a file, and, with
network namespaces as machines, a node whose link is cut while it holds one."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

import bbsbox
import lordvisit as lv
import netns
import ports
import smbserver
import test_bbs
import test_nodes

HOLD = os.path.join(lv.BUILD, "sim", "tests", "hold")
LORDHOST = os.path.join(lv.BUILD, "sim", "lordhost")
MODES = ["00", "02", "10", "12", "20", "22", "30", "40", "42"]   # access | sharing, as opened
# What an open (column) gets while another machine holds the file (row),
# then a delete and a rename of it: 0, or DOS's error (32: sharing
# violation).  DOS's rules under SHARE, as the local drive keeps them.
TABLE = {
    "00": [0, 0, 32, 32, 0, 32, 32, 0, 32, 32, 32],
    "02": [0, 0, 32, 32, 32, 32, 32, 32, 32, 32, 32],
    "10": [32] * 11,
    "12": [32] * 11,
    "20": [0, 32, 32, 32, 0, 32, 32, 0, 32, 32, 32],
    "22": [32, 32, 32, 32, 32, 32, 32, 0, 32, 32, 32],
    "30": [32] * 11,
    "40": [0, 32, 32, 32, 0, 0, 32, 0, 0, 32, 32],
    "42": [32, 32, 32, 32, 32, 32, 32, 0, 0, 32, 32],
}
# The one difference a file server makes: it keeps a compatibility-mode
# writer of one client out of another client's compatibility-mode open,
# as SHARE does between machines; the local drive lets such opens of two
# programs in together, as dosemu2 does.
ON_SHARE = dict(TABLE, **{"00": [0, 32] + TABLE["00"][2:], "02": [32, 32] + TABLE["02"][2:]})


def has_network_drives():
    try:
        with open(os.path.join(lv.BUILD, "CMakeCache.txt")) as f:
            return "ELDERON_SMB:INTERNAL=ON" in f.read()
    except OSError:
        return False


def skip_unless_shares(case):
    ok, why = smbserver.available()
    if not has_network_drives():
        ok, why = False, "this sim build has no network drives (no libsmbclient-dev at its build)"
    return case if ok else unittest.skip(why)(case)


class Share(unittest.TestCase):
    """A LORD directory served by a private smbd for the test."""

    def serve(self, **options):
        d = lv.lord_dir(self)
        srv = smbserver.start(d, **options)
        self.addCleanup(srv.close)
        return d, srv, {"PC_DRIVE_C": srv.url(), "PC_SMB_AUTH": srv.auth_file()}

    def machine(self, drive, *args):
        env = dict(os.environ, **drive)
        for k in ("PC_SCREEN", "PC_COM1", "PC_INT14", "PC_CLOCK", "PC_CLOCK_RATE"):
            env.pop(k, None)
        local = drive["PC_DRIVE_C"]     # a host folder is the current one, a share is C:'s root
        return subprocess.Popen([HOLD] + list(args), env=env,
                                cwd=tempfile.gettempdir() if local.startswith("smb://") else local,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def call(self, drive, *args):
        p = self.machine(drive, *args)
        out, err = p.communicate(timeout=60)
        return p.returncode, err


@skip_unless_shares
class StartUp(Share):
    def test_a_share_that_cannot_be_used_ends_the_start_up_with_3(self):
        d, srv, drive = self.serve()
        old = smbserver.start(d, min_protocol="NT1", max_protocol="NT1")
        self.addCleanup(old.close)
        nobody = ports.reserve()
        cases = [
            (dict(drive, PC_SMB_AUTH=srv.auth_file(password="wrong")), "the server refused the login"),
            (dict(drive, PC_DRIVE_C="smb://127.0.0.1:%d/lord" % nobody), "the server cannot be reached"),
            (dict(drive, PC_DRIVE_C=srv.url("NOFOLDER")), "no such share or folder"),
            (dict(drive, PC_DRIVE_C=old.url()), "the server speaks only SMB1"),
        ]
        for env, why in cases:
            with self.subTest(why=why):
                rc, err = self.call(env, "DOOR.SYS", "0", "00")
                self.assertEqual(rc, 3, err)
                self.assertIn(why.encode(), err)
                self.assertTrue(err.startswith(b"PC_DRIVE_C=" + env["PC_DRIVE_C"].encode() + b": "), err)

    def test_without_credentials_the_connection_is_a_guests(self):
        d, srv, drive = self.serve()
        drive.pop("PC_SMB_AUTH")
        self.assertEqual(self.call(drive, "GUEST.DAT", "0", "N"), (0, b""))
        self.assertTrue(os.path.exists(os.path.join(d, "GUEST.DAT")))


@skip_unless_shares
class Calls(Share):
    def sharing_table(self, drive, folder):
        """Each row's file held on a machine of its own while others open,
        delete and rename it: held until GO.TMP is gone."""
        for name in ["F%s.DAT" % m for m in MODES] + ["GO.TMP"]:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"x")
        holders = {m: self.machine(drive, "F%s.DAT" % m, "120000", m + ":GO.TMP") for m in MODES}
        for p in holders.values():
            self.assertEqual(p.stdout.readline(), b"held\r\n")
        # the rows side by side; within a row one call after the other, so
        # that only the holder holds the file at each
        got = {m: [] for m in MODES}
        for how in MODES + ["D", "R:G.DAT"]:
            calls = {m: self.machine(drive, "F%s.DAT" % m, "0", how) for m in MODES}
            for m, p in calls.items():
                got[m].append(p.wait(30))
                p.stdout.close()
                p.stderr.close()
        self.assertEqual([m for m in MODES if holders[m].poll() is not None], [], "let go too soon")
        os.remove(os.path.join(folder, "GO.TMP"))
        for p in holders.values():
            p.wait(30)
            p.stdout.close()
            p.stderr.close()
        return got

    def test_sharing_modes_hold_across_machines_as_on_the_local_drive(self):
        d, srv, drive = self.serve()
        self.assertEqual(self.sharing_table({"PC_DRIVE_C": d}, d), TABLE)
        self.assertEqual(self.sharing_table(drive, d), ON_SHARE)

    def test_create_new_races_delete_rename_and_what_is_missing(self):
        d, srv, drive = self.serve()
        racers = [self.machine(drive, "NEW.DAT", "0", "N") for _ in range(8)]
        self.assertEqual(sorted(p.wait(30) for p in racers), [0] + [80] * 7, "exactly one makes it")
        for p in racers:
            p.stdout.close()
            p.stderr.close()
        with open(os.path.join(d, "OTHER.DAT"), "wb") as f:
            f.write(b"other")
        cases = [
            (("NOFILE.DAT", "0", "00"), 2),
            (("NOFOLDER\\X.DAT", "0", "00"), 3),
            (("NOFOLDER\\X.DAT", "0", "N"), 3),
            (("NOFILE.DAT", "0", "D"), 2),
            (("NEW.DAT", "0", "R:OTHER.DAT"), 5),    # never replaces a file that is there
            (("new.dat", "0", "R:RENAMED.DAT"), 0),  # names in any case
            (("RENAMED.DAT", "0", "D"), 0),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                self.assertEqual(self.call(drive, *args), (want, b""))
        self.assertEqual(sorted(n for n in os.listdir(d) if n.endswith(".DAT")), ["OTHER.DAT"])
        self.assertEqual(lv.read(d, "OTHER.DAT"), b"other")

    def test_attributes_on_a_share_as_on_the_local_drive(self):
        """Get and set attributes, and what opens, deletes and finds see
        then: the same calls give the same answers on both drives."""
        cases = [       # (name, how): (exit code, what it wrote)
            (("ATTR.DAT", "A"), (0, b"00\r\n")),
            (("NODE1", "A"), (0, b"10\r\n")),
            (("NOFILE.DAT", "A"), (2, b"")),
            (("NOFOLDER\\X.DAT", "A"), (3, b"")),
            (("ATTR.DAT", "A:10"), (5, b"")),
            (("attr.dat", "A:01"), (0, b"")),
            (("ATTR.DAT", "A"), (0, b"01\r\n")),
            (("ATTR.DAT", "12"), (5, b"")),
            (("ATTR.DAT", "D"), (5, b"")),
            (("ATTR.DAT", "F:00"), (0, b"")),
            (("ATTR.DAT", "A:06"), (0, b"")),
            (("ATTR.DAT", "A"), (0, b"06\r\n")),
            (("ATTR.DAT", "F:00"), (18, b"")),
            (("ATTR.DAT", "F:02"), (18, b"")),
            (("ATTR.DAT", "F:06"), (0, b"")),
            (("ATTR.DAT", "12"), (0, b"held\r\n")),
            (("NODE1", "A:02"), (0, b"")),
            (("NODE1", "A"), (0, b"12\r\n")),
            (("NODE1", "F:10"), (18, b"")),
            (("NODE1", "F:12"), (0, b"")),
            (("ATTR.DAT", "A:00"), (0, b"")),
            (("ATTR.DAT", "A"), (0, b"00\r\n")),
            (("ATTR.DAT", "F:00"), (0, b"")),
            (("ATTR.DAT", "D"), (0, b"")),
        ]
        d, srv, share = self.serve()
        for drive in ({"PC_DRIVE_C": d}, share):
            with open(os.path.join(d, "ATTR.DAT"), "wb") as f:
                f.write(b"x")
            os.makedirs(os.path.join(d, "NODE1"), exist_ok=True)
            got = []
            for (name, how), _ in cases:
                p = self.machine(drive, name, "0", how)
                out, err = p.communicate(timeout=30)
                got.append(((name, how), (p.returncode, out)))
            with self.subTest(drive=drive["PC_DRIVE_C"]):
                self.assertEqual(got, cases)
            shutil.rmtree(os.path.join(d, "NODE1"))


@skip_unless_shares
class Faults(Share):
    def visit_to_the_verdict(self, d, drive):
        """A local visit that has reached the pause before its verdict: the
        next key records the day in ELDERON.DAT."""
        screen = tempfile.mkdtemp(prefix="screen-")
        self.addCleanup(shutil.rmtree, screen, True)
        env = dict(os.environ, PC_CLOCK="2026-03-05T00:00:10", PC_SCREEN=os.path.join(screen, "screen.dump"),
                   **drive)
        p = subprocess.Popen([lv.SIM_ELDERON, "DOOR.SYS", "1"], env=env, cwd=tempfile.gettempdir(),
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        p.stdin.write(b"CW")
        p.stdin.flush()
        # ELDERON.DAT is made at the house's door, the visit's last file
        # call before the verdict's write; the record's read and the draw
        # of the object after it are a moment's work
        end = time.monotonic() + 60
        while lv.read(d, "ELDERON.DAT") is None and p.poll() is None and time.monotonic() < end:
            time.sleep(0.05)
        time.sleep(1)
        self.assertIsNone(p.poll())
        self.assertEqual(lv.read(d, "ELDERON.DAT"), b"", "at the house")
        return p, env["PC_SCREEN"]

    def finish(self, p, screen):
        p.stdin.write(b" " * 6)
        p.stdin.close()
        start = time.monotonic()
        self.assertEqual(p.wait(90), 0, p.stderr.read())
        p.stderr.close()
        return time.monotonic() - start, "\n".join(lv.screen_rows(screen))

    def test_a_server_that_stops_answering_is_a_reported_failure_not_a_hang(self):
        d, srv, drive = self.serve()
        p, screen = self.visit_to_the_verdict(d, drive)
        os.killpg(srv.proc.pid, signal.SIGSTOP)
        try:
            took, rows = self.finish(p, screen)
        finally:
            os.killpg(srv.proc.pid, signal.SIGCONT)
        self.assertIn("Unable to write ELDERON.DAT!", rows)
        self.assertIn("gift could not be given today", rows)
        self.assertLess(took, 60, "each call gives up after about 5 s")
        self.assertIn(lv.read(d, "ELDERON.DAT"), (None, b""), "nothing half written")
        self.assertIsNone(lv.read(d, "MAIL1.DAT"))

    def test_a_server_restarted_mid_visit_leaves_whole_records_or_a_reported_failure(self):
        d, srv, drive = self.serve()
        p, screen = self.visit_to_the_verdict(d, drive)
        srv.restart()
        took, rows = self.finish(p, screen)
        ledger = lv.read(d, "ELDERON.DAT") or b""
        mail = lv.read(d, "MAIL1.DAT") or b""
        if "Unable to write" in rows:
            self.assertIn("gift could not be given today", rows)
            self.assertNotIn(b"`E10000", mail)
        else:
            self.assertEqual(ledger, lv.ledger_record("Barak", 1, 5))
        self.assertEqual(len(ledger) % 36, 0)
        self.assertLessEqual(mail.count(b"`E10000"), 1, "a gift is never paid twice")
        self.assertTrue(mail == b"" or mail.endswith(lv.CRLF))

    def test_a_node_killed_while_it_holds_a_file_frees_it_at_once(self):
        d, srv, drive = self.serve()
        holder = self.machine(drive, "ELDERON.DAT", "60000", "N")
        self.assertEqual(holder.stdout.readline(), b"held\r\n")
        self.assertEqual(self.call(drive, "ELDERON.DAT", "0", "12")[0], 32)
        holder.kill()
        holder.wait()
        holder.stdout.close()
        holder.stderr.close()
        start = time.monotonic()
        self.assertEqual(self.call(drive, "ELDERON.DAT", "0", "12"), (0, b""))
        self.assertLess(time.monotonic() - start, 3)


@skip_unless_shares
@netns.skip_unless_available
class Machines(Share):
    def network(self, machines):
        """Machines in network namespaces of their own, joined to a server
        that serves a fresh LORD directory: the directory, and a function
        that starts a program on a machine with C: on the share."""
        net = netns.Network(machines)
        self.addCleanup(net.close)
        d = lv.lord_dir(self)
        srv = smbserver.start(d, address=" ".join(net.server_address(i) for i in range(machines)),
                              netns=net.server)
        self.addCleanup(srv.close)

        def on(machine, argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, **env):
            env = dict(os.environ, PC_DRIVE_C=srv.url(address=net.server_address(machine)),
                       PC_SMB_AUTH=srv.auth_file(), **env)
            for k in ("PC_SCREEN", "PC_COM1", "PC_INT14"):
                env.pop(k, None)
            return net.popen(machine, argv, env=env, cwd=tempfile.gettempdir(),
                             stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
        return net, d, on

    def test_a_cut_link_keeps_the_others_out_until_the_server_lets_go(self):
        net, d, on = self.network(2)

        def call(node, *args):
            p = on(node, [HOLD] + list(args))
            out, err = p.communicate(timeout=60)
            return p.returncode

        holder = on(0, [HOLD, "ELDERON.DAT", "120000", "N"])
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), b"held\r\n")
        self.assertEqual(call(1, "ELDERON.DAT", "0", "12"), 32)
        net.cut(0)
        cut = time.monotonic()
        while call(1, "ELDERON.DAT", "0", "12") == 32 and time.monotonic() - cut < 60:
            time.sleep(0.5)
        waited = time.monotonic() - cut
        self.assertEqual(call(1, "ELDERON.DAT", "0", "12"), 0, "the server let go of the cut node's files")
        self.assertGreater(waited, 5, "the others are kept out meanwhile")
        self.assertLess(waited, 30, "the server's socket options bound the wait")
        print("\nthe server let go of the cut node's file after %.1f s" % waited)
        holder.stdout.close()
        holder.stderr.close()

    def test_visits_from_the_host_on_three_machines_lose_and_tear_nothing(self):
        """Round after round, two LORDHOSTs on each of three machines log a
        new player in at once and go to the Elderon for the Wisdom
        question; then every player again, on another machine, the same day."""
        machines, each, rounds = 3, 2, 3
        net, d, on = self.network(machines)
        with open(os.path.join(d, "3RDPARTY.DAT"), "wb") as f:
            f.write(b"ELDERON.EXE DOOR.SYS *\r\n`2The `%Elderon\r\n")

        def visit_round(names, shift=0):
            procs = []
            for i, name in enumerate(names):
                machine = (i // each + shift) % machines
                p = on(machine, [LORDHOST, "DOOR.SYS", str(i + 1)], stdin=subprocess.PIPE,
                       stdout=subprocess.DEVNULL, PC_CLOCK=test_nodes.clock(i + 1, len(names)),
                       PC_CLOCK_RATE=test_nodes.RATE)
                p.stdin.write(name.encode() + b"\r 1CW" + b" " * 6 + b"Q")
                p.stdin.close()
                procs.append(p)
            for p in procs:
                self.assertEqual((p.wait(180), p.stderr.read()), (0, b""))
                p.stderr.close()

        nodes = machines * each
        names = [test_nodes.player_name(n) for n in range(1, rounds * nodes + 1)]
        for r in range(rounds):
            visit_round(names[r * nodes:(r + 1) * nodes])

        players = test_bbs.roster(d)
        self.assertEqual(len(lv.read(d, "ROSTER.DAT")), 64 * len(names), "one whole record per player")
        self.assertEqual(sorted(players), sorted(names))
        self.assertEqual(sorted(p[0] for p in players.values()), list(range(1, len(names) + 1)))
        test_nodes.check_ledger(self, d, {p[0]: name for name, p in players.items()})
        news = test_nodes.check_news(self, d)
        arrived = [line for line in news if line.endswith(b"`2 has come to town for the first time.")]
        self.assertEqual(sorted(arrived), sorted(b"`0  %s`2 has come to town for the first time." % n.encode()
                                                 for n in names))
        gifted = [test_nodes.gift_to(line) for line in news if line not in arrived]
        self.assertNotIn(None, gifted)
        self.assertTrue(gifted, "worthy verdicts were drawn")
        self.assertEqual(len(set(gifted)), len(gifted), "one gift a player")
        for name, p in players.items():     # each gift's mail carried out once, back in town
            self.assertEqual(p[1], 1 + 10000 * (name in gifted), name)
        self.assertEqual([f for f in os.listdir(d) if f.startswith("MAIL")], [])

        before = {f: lv.read(d, f) for f in ("ELDERON.DAT", "LOGNOW.TXT")}
        for r in range(rounds):
            visit_round(names[r * nodes:(r + 1) * nodes], shift=1)
        self.assertEqual({f: lv.read(d, f) for f in before}, before, "all are sent away")
        self.assertEqual(test_bbs.roster(d), players)


@skip_unless_shares
class BoardOnAShare(Share):
    """tools/bbs.py --lord smb://...: what the board writes into LORD's
    directory goes onto the share, and its nodes play there."""

    def test_the_boards_files_go_onto_the_share_and_a_caller_plays(self):
        top = tempfile.mkdtemp(prefix="share-")
        self.addCleanup(shutil.rmtree, top, True)
        os.mkdir(os.path.join(top, "LORD"))
        srv = smbserver.start(top)
        self.addCleanup(srv.close)
        d = os.path.join(top, "LORD")
        with mock.patch.dict(os.environ, PC_SMB_AUTH=srv.auth_file()):
            board = bbsbox.Board(self, nodes=2, lord=srv.url("LORD"))
        here = next(line.split(": ", 1)[1].strip() for line in board.lines if "screens and consoles" in line)
        self.addCleanup(shutil.rmtree, here, True)
        self.assertEqual(lv.read(d, "3RDPARTY.DAT").split(lv.CRLF)[0], b"ELDERON.EXE NODE*\\DOOR.SYS *")
        self.assertEqual(lv.read(d, "ELDERON.CFG").split(lv.CRLF)[0], b"The Sysop")

        c = bbsbox.Caller(self, board)
        c.log_in(b"Barak")
        c.to_the_verdict(b"W")
        c.back_in_town()
        c.type(b"Q", b"What now")
        self.assertTrue(c.read_until(b"Back to the BBS"), c.got[-300:])
        self.assertTrue(board.wait_for("node 1: free again (the host ended with 0)"), board.lines)
        self.assertTrue(lv.read(d, os.path.join("NODE1", "DOOR.SYS")).startswith(b"COM1:\r\n"))
        self.assertEqual(lv.read(d, "ELDERON.DAT")[:32].split(b"\0")[0], b"Barak")
        self.assertEqual(lv.read(d, "INFO.1").split(lv.CRLF)[5], b"Barak")
        self.assertEqual(sorted(os.listdir(here)), ["NODE1"])       # the node's screen stays here
        self.assertIn(b"Back to the BBS", lv.read(os.path.join(here, "NODE1"), "screen.dump"))

    def test_a_share_the_board_cannot_use_is_one_line(self):
        d, srv, drive = self.serve()
        cases = [
            (["--lord", srv.url()], srv.auth_file(password="wrong"), 1, "Permission denied"),
            (["--lord", srv.url("NOFOLDER")], srv.auth_file(), 1, "No such file or directory"),
            (["--lord", srv.url(), "--node", "dosbox"], srv.auth_file(), 2, "takes sim nodes"),
        ]
        for args, auth, rc, why in cases:
            with self.subTest(args=args):
                p = subprocess.run([sys.executable, bbsbox.BBS, "--port", "0"] + args,
                                   env=dict(os.environ, PC_SMB_AUTH=auth), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(p.returncode, rc, p.stderr)
                self.assertIn(why.encode(), p.stderr)
                self.assertNotIn(b"Traceback", p.stderr)
        self.assertFalse(os.path.exists(os.path.join(d, "3RDPARTY.DAT")))


@skip_unless_shares
class ManyNodes(test_nodes.ManyNodes):
    """Eight nodes at once, each on a machine of its own, LORD's directory on
    a share: no ledger record, mail line or news line is lost or torn."""

    def drive(self, d):
        srv = smbserver.start(d)
        self.addCleanup(srv.close)
        return {"PC_DRIVE_C": srv.url(), "PC_SMB_AUTH": srv.auth_file()}


if __name__ == "__main__":
    unittest.main()
