"""The timer hook on the real machine: thunk entry, chain to the BIOS, unhook;
the interrupted code's flags kept; and the delay, which leaves memory alone."""
import re
import unittest

import dosbox
import timerreport


class TimerHook(unittest.TestCase):
    def test_counts_ten_seconds_and_stops_when_unhooked(self):
        r = dosbox.run("tests/TIMER.COM", stdout=True, timeout=90)
        self.assertEqual(r.rc, 0, r.log)
        timerreport.check(self, r.stdout)

    def test_a_hook_that_passes_the_tick_on_keeps_the_interrupted_flags(self):
        # Each tick lands between a flag setting and its test in the program;
        # the chain must hand those flags back as they were.
        r = dosbox.run("tests/FLAGS.COM", stdout=True, timeout=60)
        m = re.match(rb"ticks (\d+) rounds (\d+) changed (\d+)", r.stdout)
        self.assertIsNotNone(m, r.stdout)
        ticks, rounds, changed = (int(g) for g in m.groups())
        self.assertEqual(ticks, 36)
        self.assertGreater(rounds, 1000)
        self.assertEqual(changed, 0, r.stdout)
        self.assertEqual(r.rc, 0)

    def test_a_long_delay_leaves_memory_alone(self):
        # DOSBox's BIOS wait goes on into the extended-memory copy: the delay
        # must never hand it a byte count.
        r = dosbox.run("tests/WAIT.COM", stdout=True, timeout=60)
        self.assertRegex(r.stdout, rb"^at [0-9a-f]+ changed 0\r\n$")
        self.assertEqual(r.rc, 0)


if __name__ == "__main__":
    unittest.main()
