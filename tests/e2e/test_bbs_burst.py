"""A burst of callers at the BBS in a box: every one that connects at once is
answered and greeted without typing a key, beyond the few a short listen
queue would hold; node counts go up to LORD's three digits.  (How fast they
are greeted is bench/bbs_burst.py's to measure.)"""
import selectors
import socket
import subprocess
import sys
import time
import unittest

import lordvisit as lv
from bbsbox import BBS, Board

CALLERS = 48


class Burst(unittest.TestCase):
    def test_every_caller_of_a_burst_is_greeted(self):
        board = Board(self, nodes=CALLERS)
        sel = selectors.DefaultSelector()
        got = {}
        for i in range(CALLERS):
            s = socket.socket()
            self.addCleanup(s.close)
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", board.port))
            sel.register(s, selectors.EVENT_READ, i)
            got[i] = b""
        end = time.monotonic() + 60
        while time.monotonic() < end and not all(b"warrior?" in g for g in got.values()):
            for key, _ in sel.select(timeout=0.2):
                try:
                    got[key.data] += key.fileobj.recv(4096)
                except OSError:
                    pass
        silent = [i for i, g in got.items() if b"warrior?" not in g]
        self.assertEqual(silent, [], "callers never greeted")

    def test_nodes_up_to_three_digits(self):
        def bbs(nodes):
            return subprocess.Popen([sys.executable, BBS, "--port", "0", "--nodes", str(nodes),
                                     "--build", lv.BUILD], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        proc = bbs(999)
        self.assertIn("999 nodes", proc.stdout.readline().decode())
        proc.terminate()
        proc.communicate(timeout=30)
        out = bbs(1000).communicate(timeout=30)[0].decode()
        self.assertIn("--nodes takes 1 to 999", out)

if __name__ == "__main__":
    unittest.main()
