"""The release's per-call script for dosemu2, lordnode-dosemu.sh, in the
DOSBox tests' cases: a whole visit on a port and on stdio, the end at Q with
LORDHOST's exit code, and the BBS's SIGHUP after the question key.  Its
COM1 is a pty whose closing drops DCD, DSR and CTS, so LORDHOST and the
module need no port argument."""
import unittest

import dosemu

tl = dosemu.dosbox_tests("test_lordnode")


@dosemu.skip_unless_available
class PerCallScript(tl.PerCallScript):
    script = "lordnode-dosemu.sh"
    lord_cmd = r"C:\LORDHOST.EXE D:\NODE%N\DOOR.SYS %N"
    entry = b"ELDERON.EXE D:\\NODE*\\DOOR.SYS *\r\n`2The `%Elderon\r\n"
    env = {"ELDERON_DOSEMU": dosemu.binary() or ""}


if __name__ == "__main__":
    unittest.main()
