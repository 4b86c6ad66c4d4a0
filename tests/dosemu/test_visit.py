"""ELDERON.EXE in dosemu2, at the local console: the DOSBox tests' whole
visit, the F8 screen (FreeDOS under dosemu2 has no ANSI driver, yet it is
the golden one, colours included) and two nodes on one LORD directory; and
a file held by another dosemu2, which makes the node that writes it wait:
dosemu2's drives keep DOS's sharing modes between dosemu2 processes."""
import time
import unittest

import callerline
import dosemu
import test_remote

tv = dosemu.dosbox_tests("test_visit")
ds = dosemu.dosbox_tests("test_door_screen")
lv, tr = tv.lv, test_remote.tr


@dosemu.skip_unless_available
class Visit(tv.Visit):
    machine = dosemu


@dosemu.skip_unless_available
class DoorScreen(ds.DoorScreen):
    machine = dosemu


@dosemu.skip_unless_available
class TwoNodes(tv.TwoNodes):
    machine = dosemu
    wiring = "pty"

    def test_a_file_held_on_another_node_makes_the_write_wait_for_it(self):
        # A caller at the pause before the verdict; another dosemu2 holds
        # ELDERON.DAT with all sharing denied for 1.2 s (a write waits up to
        # about 2 s); the key that leads to the record's write comes once it
        # is held: the verdict waits for the other node, and the record goes
        # in whole after it.
        lord = lv.lord_dir(self, {"DOOR.SYS": tr.door_sys()})
        r = dosemu.start("ELDERON.EXE", "DOOR.SYS 1", lord=lord, serial="pty", timeout=120)
        line = callerline.Line(r.accept())
        line.type(b"C", b"Your choice")
        line.type(b"W", b"Speaking to the Elderon")
        self.assertTrue(line.read_until(b"<MoRE>"), line.got[-300:])
        self.assertEqual(lv.read(lord, "ELDERON.DAT"), b"", "made at the house's door")
        holder = dosemu.start("tools/HOLD.COM", "ELDERON.DAT 1200", lord=lord, stdout=True,
                              screen=False, timeout=60)
        end = time.monotonic() + 30
        while time.monotonic() < end and b"held" not in (holder.file("_OUT.TXT") or b""):
            time.sleep(0.02)
        self.assertIn(b"held", holder.file("_OUT.TXT") or b"")
        held = time.monotonic()
        line.type(b" ", b"<MoRE>")
        self.assertTrue(line.read_until(b"Ahhh.. my"), line.got[-300:])
        waited = time.monotonic() - held
        while line.read_until(b"<MoRE>", timeout=30):
            line.type(b" ", b"<MoRE>")
        line.rest(timeout=30)
        r.wait()
        self.assertEqual(holder.wait().rc, 0, holder.log)
        self.assertEqual(r.rc, 0, r.log)
        self.assertGreater(waited, 0.8, "the verdict came while the other node held the file")
        self.assertNotIn("Unable to write", "\n".join(r.rows))
        self.assertEqual(lv.read(lord, "ELDERON.DAT"),
                         lv.ledger_record("Barak", 1, time.localtime().tm_mday))


if __name__ == "__main__":
    unittest.main()
