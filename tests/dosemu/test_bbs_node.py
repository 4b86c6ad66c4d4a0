"""The BBS in a box with dosemu2 nodes (tools/bbs.py --node dosemu), in the
DOSBox tests' cases."""
import unittest

import dosemu

tb = dosemu.dosbox_tests("test_bbs_node")


@dosemu.skip_unless_available
class EmulatorNodes(tb.EmulatorNodes):
    machine = "dosemu"


if __name__ == "__main__":
    unittest.main()
