"""timerreport -- the timer test program's report, held to the same bounds on both machines."""
import re


def check(test, stdout):
    """182 ticks in 10 s while hooked, none after the unhook, the vector
    back, and a 1000 ms delay of 17 to 20 ticks."""
    m = re.match(rb"hooked (\d+) after (\d+) restored (\d) delay (\d+)", stdout)
    test.assertIsNotNone(m, stdout)
    hooked, after, restored, delay = (int(g) for g in m.groups())
    test.assertTrue(180 <= hooked <= 184, hooked)
    test.assertEqual(after, hooked, "the handler still ran after the vector was set back")
    test.assertEqual(restored, 1)
    test.assertTrue(17 <= delay <= 20, "a 1000 ms delay took %d ticks" % delay)
