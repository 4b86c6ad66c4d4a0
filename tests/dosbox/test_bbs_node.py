"""The BBS in a box with emulator nodes (tools/bbs.py --node dosbox): each
caller's LORDHOST.EXE runs in DOSBox through the release's per-call script,
the board speaking telnet to the caller; a whole visit with DOOR.SYS and
with DOOR32.SYS, and a caller who hangs up right after the question key,
whose day is still recorded.  tests/dosemu runs the same with dosemu2."""
import time
import unittest

import lordvisit as lv
from bbsbox import Board, Caller


class EmulatorNodes(unittest.TestCase):
    machine = "dosbox"

    def board(self, drop):
        board = Board(self, nodes=1, args=["--node", self.machine, "--drop", drop])
        c = Caller(self, board)
        c.wait = 90
        c.log_in(b"Barak")
        return board, c

    def test_a_visit_from_the_town_and_back(self):
        for drop in ("door.sys", "door32"):
            with self.subTest(drop=drop):
                board, c = self.board(drop)
                c.to_the_verdict(b"W")
                c.back_in_town()
                c.type(b"Q", b"What now")
                self.assertTrue(c.read_until(b"Back to the BBS"), c.got[-300:])
                self.assertTrue(board.wait_for("node 1: free again (the host ended with 0)"),
                                board.lines)
                self.assertIn(b"Registered to", c.got, "the module played")
                self.assertNotIn(b"\xff", c.got[6:], "telnet's commands stay the board's")
                self.assertEqual(len(lv.read(board.lord, "ELDERON.DAT")), 36)

    def test_a_hang_up_after_the_question_key(self):
        board, c = self.board("door.sys")
        c.type(b"1", b"What now")
        c.type(b"C", b"Your choice")
        c.type(b"W", b"Speaking to the Elderon")
        time.sleep(0.3)
        c.sock.close()
        self.assertTrue(board.wait_for("node 1: free again", timeout=40), board.lines)
        self.assertEqual(len(lv.read(board.lord, "ELDERON.DAT")), 36, "the day is recorded")


if __name__ == "__main__":
    unittest.main()
