"""Many nodes on one LORD directory: eight sim ELDERONs at once, round after
round of new players, then every player again on another node the same day;
eight LORDHOSTs logging in at once on a new day, which one of them turns
the news over for."""
import os
import re
import struct
import subprocess
import time
import unittest

import lordvisit as lv

NODES = 8
ROUNDS = 5
RATE = "2"


def clock(node, nodes=NODES):
    """The start time of node n of nodes that visit at once.  Worthy verdicts
    come three or four seconds in a row, a run about every 13.5 s; the
    nodes' clocks start spread over one such cycle, so that however long
    the host takes to bring them to the verdict, some node reads its key in
    a worthy second: always, for nodes that take alike (up to 265 s on),
    and all but always for nodes that do not."""
    return "2026-03-05T00:00:%02d" % (10 + round((node - 1) * 13.5 / nodes))


def player_name(number):
    return "Player %d" % number


def info(number):
    return b"%d\r\n3\r\n0\r\n0\r\n0\r\n%s\r\n" % (number, player_name(number).encode())


def run_nodes(d, players, drive=None):
    """One visit per node at the same time, node n playing players[n - 1];
    drive: the machine's settings that put LORD's directory on a network drive."""
    procs = []
    for node, number in enumerate(players, 1):
        with open(os.path.join(d, "INFO.%d" % node), "wb") as f:
            f.write(info(number))
        env = dict(os.environ, PC_CLOCK=clock(node), PC_CLOCK_RATE=RATE, **(drive or {}))
        for k in ("PC_SCREEN", "PC_COM1", "PC_INT14"):
            env.pop(k, None)
        procs.append(subprocess.Popen([lv.SIM_ELDERON, "DOOR.SYS", str(node)], cwd=d, env=env,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE))
    for p in procs:                     # into the house, where each looks up its record
        p.stdin.write(b"C")
        p.stdin.flush()
    time.sleep(0.2)
    outs = []
    for p in procs:                     # and the questions come while the others read
        time.sleep(0.02)
        p.stdin.write(b"W" + b" " * 6)
        p.stdin.flush()
    for p in procs:
        out, _ = p.communicate(timeout=120)
        outs.append((p.returncode, out))
    return outs


def ledger(d):
    data = lv.read(d, "ELDERON.DAT") or b""
    return [(data[i:i + 32].split(b"\0")[0].decode(), *struct.unpack("<hh", data[i + 32:i + 36]))
            for i in range(0, len(data), 36)], len(data)


def news_entries(d):
    lines = (lv.read(d, "LOGNOW.TXT") or b"").split(lv.CRLF)
    assert lines[-1] == b"", "LOGNOW.TXT ends in a whole line"
    lines = lines[:-1]
    pairs = [(lines[i], lines[i + 1]) for i in range(0, len(lines), 2)]
    return lines, pairs


def check_ledger(test, d, players):
    """ELDERON.DAT holds one whole record of today for each judged player
    and nothing else; players: {number: name}."""
    records, size = ledger(d)
    test.assertEqual(size % 36, 0)
    test.assertEqual(sorted(records), sorted((name, number, 5) for number, name in players.items()))


def check_news(test, d):
    """LOGNOW.TXT holds whole entries, each a line and the separator: their first lines."""
    lines, entries = news_entries(d)
    test.assertEqual(len(lines) % 2, 0, lines[-4:])
    for _, separator in entries:
        test.assertEqual(separator, lv.SEPARATOR)
    return [first for first, _ in entries]


def gift_to(line):
    """The player named in a news line of the Wisdom question's gift, or None."""
    m = re.fullmatch(rb"`%  The Elderon `2gave `3(.+?)`3 more Experiance!", line)
    return m and m.group(1).decode("latin-1")


class ManyNodes(unittest.TestCase):
    def drive(self, d):
        return None             # LORD's directory is the current one

    def test_eight_nodes_lose_no_record_gift_or_news_line(self):
        d = lv.lord_dir(self)
        drive = self.drive(d)
        players = []
        for r in range(ROUNDS):
            batch = [r * NODES + n for n in range(1, NODES + 1)]
            players += batch
            for rc, out in run_nodes(d, batch, drive):
                self.assertEqual(rc, 0, out)
                self.assertNotIn(b"Unable to write", out)

        check_ledger(self, d, {n: player_name(n) for n in players})
        gifted = [gift_to(line) for line in check_news(self, d)]
        self.assertNotIn(None, gifted)
        gifted = sorted(int(name.split()[1]) for name in gifted)
        mailed = sorted(int(f[4:-4]) for f in os.listdir(d) if f.startswith("MAIL"))
        self.assertEqual(gifted, mailed, "one news entry per gift in the mail")
        self.assertTrue(mailed, "worthy verdicts were drawn")
        for n in mailed:
            mail = lv.read(d, "MAIL%d.DAT" % n).split(lv.CRLF)
            self.assertEqual((mail[0], mail[2], mail[3:]), (lv.LETTER, b"`E10000", [b""]), n)

        # the same day, every player on another node: all are sent away
        before = {f: lv.read(d, f) for f in os.listdir(d) if not f.startswith("INFO.")}
        for r in range(ROUNDS):
            batch = [r * NODES + (n % NODES) + 1 for n in range(1, NODES + 1)]
            for rc, out in run_nodes(d, batch, drive):
                self.assertEqual(rc, 0, out)
        after = {f: lv.read(d, f) for f in os.listdir(d) if not f.startswith("INFO.")}
        self.assertEqual(after, before)


class NewDayOnManyNodes(unittest.TestCase):
    def log_in_at_once(self, d, first):
        """Eight local calls of LORDHOST at once, each a new player who logs in and quits."""
        env = dict(os.environ, PC_CLOCK="2026-03-05T08:00:00")
        for k in ("PC_SCREEN", "PC_COM1", "PC_INT14", "PC_CLOCK_RATE"):
            env.pop(k, None)
        procs = [subprocess.Popen([os.path.join(lv.BUILD, "sim", "lordhost"), "DOOR.SYS", str(node)], cwd=d,
                                  env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
                 for node in range(1, NODES + 1)]
        for n, p in enumerate(procs, first):
            p.stdin.write(b"%s\r Q" % player_name(n).encode())
            p.stdin.flush()
        for p in procs:
            p.stdin.close()
            self.assertEqual(p.wait(timeout=120), 0, p.stderr.read())
            p.stderr.close()

    def test_one_node_turns_the_news_over_and_no_line_is_lost(self):
        d = lv.lord_dir(self)
        yesterday = b"`0  Old Timer`2 has come to town for the first time.\r\n" + lv.SEPARATOR + lv.CRLF
        with open(os.path.join(d, "LOGNOW.TXT"), "wb") as f:
            f.write(yesterday)
        with open(os.path.join(d, "NEWSDAY.DAT"), "wb") as f:
            f.write(b"03/04/26")
        for first in (1, NODES + 1):        # the second round the same day turns nothing over
            self.log_in_at_once(d, first)
            self.assertEqual(lv.read(d, "LOGYEST.TXT"), yesterday)
            self.assertEqual(lv.read(d, "NEWSDAY.DAT"), b"03/05/26")
            lines, entries = news_entries(d)
            self.assertEqual(sorted(e[0] for e in entries),
                             sorted(b"`0  %s`2 has come to town for the first time." % player_name(n).encode()
                                    for n in range(1, first + NODES)))
            self.assertTrue(all(e[1] == lv.SEPARATOR for e in entries))
            roster = lv.read(d, "ROSTER.DAT")
            self.assertEqual(len(roster), 64 * (first + NODES - 1))


if __name__ == "__main__":
    unittest.main()
