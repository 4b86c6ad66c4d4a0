"""The timer hook on the real machine: thunk entry, chain to the BIOS, unhook; and the delay."""
import re
import unittest

import dosbox


class TimerHook(unittest.TestCase):
    def test_counts_ten_seconds_and_stops_when_unhooked(self):
        r = dosbox.run("tests/TIMER.COM", stdout=True, timeout=90)
        self.assertEqual(r.rc, 0, r.log)
        m = re.match(rb"hooked (\d+) after (\d+) restored (\d) delay (\d+)", r.stdout)
        self.assertIsNotNone(m, r.stdout)
        hooked, after, restored, delay = (int(g) for g in m.groups())
        self.assertTrue(180 <= hooked <= 184, hooked)
        self.assertEqual(after, hooked, "the handler still ran after the vector was set back")
        self.assertEqual(restored, 1)
        self.assertTrue(17 <= delay <= 20, "a 1000 ms delay took %d ticks" % delay)


if __name__ == "__main__":
    unittest.main()
