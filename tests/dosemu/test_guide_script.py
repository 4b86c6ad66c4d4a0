"""The guide's line for lordnode-dosemu.sh, run as the DOSBox tests run the
DOSBox line; its LORD_CMD names LORDHOST.EXE, the program line that LORD.BAT
runs here, since dosemu2 has no command interpreter for the batch."""
import unittest

import dosemu

tg = dosemu.dosbox_tests("test_guide_script")


@dosemu.skip_unless_available
class GuideScript(tg.GuideScript):
    emulator = "dosemu"
    lord_cmd = r"C:\LORDHOST.EXE D:\NODE%N\DOOR.SYS %N"
    entry = b"ELDERON.EXE D:\\NODE*\\DOOR.SYS *\r\n`2The `%Elderon\r\n"
    env = {"ELDERON_DOSEMU": dosemu.binary() or ""}


if __name__ == "__main__":
    unittest.main()
