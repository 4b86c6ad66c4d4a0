"""A caller of the BBS in a box who hangs up inside the module: the module
ends, the host on that node sees the carrier gone and ends the call at once,
with nothing more shown, and the node is free for the next caller."""
import os
import unittest

import lordvisit as lv
from bbsbox import Board, Caller


class HangUpInTheModule(unittest.TestCase):
    def test_hang_up_inside_the_module_ends_the_node_and_frees_it(self):
        board = Board(self, nodes=1)
        a = Caller(self, board)
        a.log_in(b"Barak")
        a.type(b"1", b"What now")
        self.assertTrue(a.read_until(b"limb up the Mountain"))
        a.sock.close()
        self.assertTrue(board.wait_for("node 1: free again (the host ended with 0)", timeout=60),
                        board.lines)
        rows = lv.screen_rows(os.path.join(board.lord, "NODE1", "screen.dump"))
        screen = "\n".join(rows[:23])
        # one screen for the host and the module, as on a PC: the module's
        # last words, then what the host added
        after = screen[screen.index("CARRIER DROPPED! Bye!"):]
        self.assertNotIn("back in town", after)
        self.assertIn("Carrier lost - the node is free.", after)
        self.assertIn("LORD host", rows[24])
        # An ordinary caller, by name: the sysop's record alone shows as SYSOP.
        self.assertIn("Telnet Caller 1", rows[23])
        self.assertNotIn("SYSOP", rows[23])
        again = Caller(self, board)
        again.log_in(b"Barak")
        self.assertTrue(again.read_until(b"What now"))
        self.assertIn("node 1: caller", "".join(board.lines[-2:]))


if __name__ == "__main__":
    unittest.main()
