"""A program run from the call gets the screen as DOS gives it: LORDHOST.EXE
in DOSBox starts ELDERON.EXE from its module list on a local call, and the
module's status line stands on the last two rows as when it runs alone; back
in town the host's own status line is drawn again, with a clock that runs.
SCRDUMP.COM runs the module and keeps the screen it leaves."""
import os
import unittest

import dosbox
import lordvisit as lv

SRC = os.environ.get("ELDERON_SRC", "../..")

BUILD = os.environ.get("ELDERON_BUILD", os.path.join(SRC, "build"))
MODULE_LIST = b"SCRDUMP.COM MODULE.BIN ELDERON.EXE DOOR.SYS *\r\n`2The `%Elderon\r\n"


def image(*parts):
    with open(os.path.join(BUILD, "dos", *parts), "rb") as f:
        return f.read()


class ModuleUnderTheHost(unittest.TestCase):
    def test_the_module_draws_its_status_line_on_the_last_rows(self):
        r = dosbox.run("LORDHOST.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, timeout=120,
                       files={"3RDPARTY.DAT": MODULE_LIST, "ELDERON.EXE": image("ELDERON.EXE"),
                              "SCRDUMP.COM": image("tools", "SCRDUMP.COM")},
                       keys=["\r", " ", "1", dosbox.pause(18), "G", dosbox.pause(18), " ", " ", "Q"])
        self.assertEqual(r.rc, 0, r.log)
        module = dosbox.screen_text((r.dir / "MODULE.BIN").read_bytes())
        rows = [row.decode("latin-1") for row in module.split(b"\n")[:25]]
        self.assertIn("Sysop Tester", rows[23], "\n".join(rows))
        self.assertIn("ALT-H=Help", rows[24])
        self.assertTrue(rows[24].rstrip().endswith("Elderon"), rows[24])
        for row in rows[:23]:
            self.assertNotIn("ALT-H=Help", row, "\n".join(rows))
        # Back in town: the host's status line, and nothing of the module's.
        self.assertIn("LORD host", r.rows[24])
        self.assertNotIn("Elderon", r.rows[24])
        self.assertEqual(sum("ALT-H=Help" in row for row in r.rows), 1, "\n".join(r.rows))


if __name__ == "__main__":
    unittest.main()
