"""A whole local visit of ELDERON.EXE in DOSBox: the judgement's files byte
for byte against what the screen says was drawn, the exit code, and the
status line.  DOSBox keeps the host's time, so either verdict may come."""
import os
import sys
import time
import unittest

import dosbox

sys.path.insert(0, os.path.join(os.environ.get("ELDERON_SRC", "../.."), "tests", "e2e"))
import lordvisit as lv  # noqa: E402


def now_seconds():
    t = time.localtime()
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec


class Visit(unittest.TestCase):
    def test_scripted_visit(self):
        start = now_seconds()
        r = dosbox.run("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE, keys=["CW   "],
                       timeout=120)
        self.assertEqual(r.rc, 0, r.log)
        screen = "\n".join(r.rows)
        obj, worthy = lv.outcome(screen)
        self.assertIsNotNone(obj, screen)
        self.assertIn("Back to Town", screen)
        self.assertIn("Sysop Tester", r.rows[23])
        self.assertTrue(r.rows[24].endswith("Elderon"), r.rows[24])

        if worthy:
            self.assertIn("You GAIN 10,000 Experiance!", screen)
        lv.check_judgement_files(self, str(r.dir), obj, worthy, start, time.localtime().tm_mday)


if __name__ == "__main__":
    unittest.main()
