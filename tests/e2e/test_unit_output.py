"""A unit-test binary whose output goes to a file, as a developer runs one
by hand: tests that play a full disk with a file-size limit never cost the
harness a line of its own output or of its report file, whether the limit
is the last thing a test left or it was lifted again."""
import os
import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import lordvisit as lv

ELDERON_TESTS = os.path.join(lv.BUILD, "tests", "test_elderon")


def listed(pattern):
    """The names of the tests the filter picks, as the binary lists them."""
    out = subprocess.run([ELDERON_TESTS, "--gtest_filter=" + pattern, "--gtest_list_tests"],
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    names, suite = [], ""
    for line in out.splitlines():
        if not line.startswith(" "):
            suite = line.split()[0]
        else:
            names.append(suite + line.split()[0])
    return names


class OutputToAFile(unittest.TestCase):
    def test_every_line_reaches_the_file(self):
        cases = (
            # the ledger's full disk is left set at its end, with tests after it
            ("GameLedger.*:GameVisit.*", True),
            # the full disk is the last test: the summary comes after it
            ("GameLedger.RecordThatDoesNotGoInWholeIsCutBackOut", False),
            ("GameVisit.FilesThatCannotBeWrittenCostTheGiftNotTheRecords", True),
        )
        for pattern, one_file in cases:
            with self.subTest(pattern=pattern, one_file=one_file), \
                    tempfile.TemporaryDirectory() as d:
                out_path, err_path = os.path.join(d, "out.txt"), os.path.join(d, "err.txt")
                with open(out_path, "wb") as out, open(err_path, "wb") as err:
                    rc = subprocess.run([ELDERON_TESTS, "--gtest_filter=" + pattern], cwd=d,
                                        stdout=out, stderr=out if one_file else err,
                                        timeout=120).returncode
                with open(out_path, "rb") as f:
                    text = f.read().decode("latin-1")
                self.assertEqual(rc, 0, text)
                names = listed(pattern)
                self.assertTrue(names)
                for name in names:
                    self.assertRegex(text, r"\[       OK \] %s \(" % re.escape(name))
                self.assertIn("[  PASSED  ] %d test" % len(names), text)

    def test_the_report_file_is_whole(self):
        pattern = "GameLedger.RecordThatDoesNotGoInWholeIsCutBackOut"   # its limit is left set
        with tempfile.TemporaryDirectory() as d:
            report = os.path.join(d, "report.xml")
            subprocess.run([ELDERON_TESTS, "--gtest_filter=" + pattern, "--gtest_output=xml:" + report],
                           cwd=d, stdout=subprocess.DEVNULL, check=True, timeout=120)
            cases = ElementTree.parse(report).getroot().iter("testcase")
            self.assertEqual(["GameLedger." + c.get("name") for c in cases], [pattern])


if __name__ == "__main__":
    unittest.main()
