"""ELDERON.EXE in DOSBox on the faults a real line makes: port arguments whose
IRQ the PC cannot give a UART, an IRQ the UART is not on, a caller's BREAK
at a prompt, and DOSBox's nullmodem, which drops only DSR at a hang-up; and
the sim build held to what DOSBox showed, on the sim's line that models it."""
import os
import socket
import subprocess
import time
import unittest

import callerline
import dosbox
import lordvisit as lv


PROMPT_END = b"Barak\x1b[0;32m\x1b[1;32m:\x1b[1;37m "     # the whole prompt is out


def door_sys():
    door = lv.read(lv.FIXTURE, "DOOR.SYS").split(lv.CRLF)
    door[0], door[1] = b"COM1:", b"19200"
    return lv.CRLF.join(door)


def visit(args, **options):
    return dosbox.start("ELDERON.EXE", "DOOR.SYS 1 " + args, fixture=lv.FIXTURE,
                        files={"DOOR.SYS": door_sys()}, stdout=True, **options)


class SerialFaults(unittest.TestCase):
    def test_irq_fields_the_pc_needs_end_the_start_up(self):
        """IRQ 0 put the UART's handler on the timer's vector, and DOSBox
        never came back to DOS after the visit."""
        for arg in ("PORT:3F8:", "PORT:3F8:0", "PORT:3F8:X"):
            with self.subTest(arg=arg):
                r = visit(arg, serial="nullmodem", timeout=60).wait()
                self.assertEqual(r.rc, 1, r.log)
                self.assertIn(b"Port syntax error", r.stdout)

    def test_wrong_irq_ends_the_start_up_with_a_message(self):
        """DOSBox's COM1 interrupts on IRQ 4: told IRQ 3, the module would
        send and receive nothing until the keyboard time-out."""
        r = visit("PORT:3F8:3", serial="nullmodem", timeout=60).wait()
        self.assertEqual(r.rc, 1, r.log)
        self.assertIn(b"No interrupt from the UART at 3F8h on IRQ 3: check the IRQ", r.stdout)

    def test_break_at_a_prompt_is_no_key(self):
        """The caller's BREAK (a NUL with BI, carried by DOSBox's
        non-transparent nullmodem as FF 04) before C: C is taken as C, not
        as the Enter that a NUL's extended key made of it."""
        r = visit("", serial="nullmodem-lines", timeout=120)
        line = callerline.Line(r.accept())
        line.type(b"\xff\x07\xff\x03C", PROMPT_END)
        self.assertTrue(line.read_until(b"Speaking to the Elderon"), line.got[-400:])
        line.sock.close()
        r.kill()

    def test_dsr_falling_ends_the_call_when_asked(self):
        """DOSBox's nullmodem keeps carrier up when the caller hangs up and
        drops DSR: with ,DSR the visit ends as a lost carrier within
        seconds, not by the keyboard time-out; the long form is taken whole."""
        for arg in ("PORT:3F8:4,DSR", "PORT:03F8:04,DSR"):
            with self.subTest(arg=arg):
                r = visit(arg, serial="nullmodem", timeout=90)
                line = callerline.Line(r.accept())
                self.assertTrue(line.read_until(b"Your choice"), line.got[-400:])
                hung_up = time.monotonic()
                line.sock.close()
                r.wait()
                self.assertLess(time.monotonic() - hung_up, 30)
                self.assertEqual(r.rc, 0, r.log)
                self.assertIn("CARRIER DROPPED! Bye!", "\n".join(r.rows))


class SimSerialFaults(unittest.TestCase):
    """The same on the sim build, whose line is set to do what DOSBox did."""

    def call(self, args, env, line="fd"):
        d = lv.lord_dir(self, {"DOOR.SYS": door_sys()})
        ours, theirs = socket.socketpair()
        env = dict(os.environ, PC_SCREEN=os.path.join(d, "screen.dump"),
                   PC_COM1="%s:%d" % (line, theirs.fileno()), **env)
        env.pop("PC_CLOCK_RATE", None)
        proc = subprocess.Popen([lv.SIM_ELDERON, "DOOR.SYS", "1"] + args, cwd=d, env=env,
                                pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        theirs.close()
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return d, proc, callerline.Line(ours)

    def test_start_up_refuses_what_dosbox_refused(self):
        for arg, said in (("PORT:3F8:0", b"Port syntax error"),
                          ("PORT:3F8:3", b"No interrupt from the UART at 3F8h on IRQ 3: check the IRQ")):
            with self.subTest(arg=arg):
                d, proc, line = self.call([arg], {})
                out, _ = proc.communicate(timeout=30)
                line.sock.close()
                self.assertEqual(proc.returncode, 1)
                self.assertIn(said, out)

    def test_telnet_break_at_a_prompt_is_no_key(self):
        d, proc, line = self.call([], {}, line="telnet:fd")
        line.type(b"\xff\xf3C", PROMPT_END)             # IAC BRK, then C
        self.assertTrue(line.read_until(b"Speaking to the Elderon"), line.got[-400:])
        line.sock.close()
        proc.communicate(timeout=60)

    def test_nullmodem_hang_up_with_dsr_asked_for(self):
        d, proc, line = self.call(["PORT:3F8:4,DSR"], {"PC_COM1_HANGUP": "dsr"})
        self.assertTrue(line.read_until(b"Your choice"), line.got[-400:])
        line.sock.close()
        proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0)
        self.assertIn("CARRIER DROPPED! Bye!", "\n".join(lv.screen_rows(os.path.join(d, "screen.dump"))))


if __name__ == "__main__":
    unittest.main()
