"""ELDERON.EXE in DOSBox on a UART as other programs leave it: its divisor
latch open at 300 bit/s, interrupts and a FIFO on (UARTSET.COM); a resident
timer hook that takes the transmitter-empty interrupt away (THIEF.COM); and
port arguments that name no UART (the DMA controller at 0).  The sim build
on the same faults, made by the machine's switches."""
import os
import re
import socket
import subprocess
import unittest

import callerline
import dosbox
import test_serial_faults as faults


def visit(args, before=(), after=(), **options):
    return dosbox.start("ELDERON.EXE", "DOOR.SYS 1 " + args, fixture=faults.lv.FIXTURE,
                        files={"DOOR.SYS": faults.door_sys()}, stdout=True,
                        before=list(before), after=list(after), **options)


def uart_state(r):
    text = (r.file("UART.TXT") or b"").decode("latin-1")
    return dict(re.findall(r"(\w+)=(\w+)", text))


class UartLeft(unittest.TestCase):
    def test_uart_is_taken_and_given_back_as_found(self):
        """Left with DLAB set, the start-up's IER writes went into the
        divisor: refused as a wrong IRQ, and a 300 bit/s port came back at
        900; IER and the FIFO came back off."""
        for left, div, lcr in (("div=384 ier=0f fcr=c7 mcr=0b dlab", "384", "83"),
                               ("div=12 ier=0f fcr=c7 mcr=0b", "12", "3")):
            with self.subTest(left=left):
                r = visit("", before=["UARTSET.COM " + left, "UARTSET.COM ? > LEFT.TXT"],
                          after=["UARTSET.COM ? > UART.TXT"], keys=[dosbox.F8],
                          serial="nullmodem", timeout=240)
                line = callerline.Line(r.accept())
                line.read_until(b"\0never", timeout=1)
                r.wait()
                line.sock.close()
                self.assertEqual(r.rc, 0, (r.stdout, r.log))
                self.assertEqual(r.file("LEFT.TXT"), r.file("UART.TXT"))
                self.assertEqual(uart_state(r), {"lcr": lcr, "div": div, "ier": "f",
                                                 "fifo": "c0", "mcr": "b"})

    def test_lost_transmitter_interrupt_is_restarted(self):
        """A TSR's timer hook reads IIR: output stalled with bytes queued
        until the caller typed a key into a prompt never seen."""
        for div in (12, 3):                     # 9600 and 38400 bit/s
            with self.subTest(div=div):
                r = visit("", before=["UARTSET.COM div=%d" % div, "THIEF.COM 4"], serial="nullmodem",
                          timeout=120)
                line = callerline.Line(r.accept())
                self.assertTrue(line.read_until(faults.PROMPT_END, timeout=30), line.got[-300:])
                line.sock.close()
                r.kill()

    def test_port_argument_must_name_a_uart(self):
        """PORT:0:4 and PORT::4 wrote into the DMA controller and ended with
        exit code 0 and no word; PORT:3G8:4 became 408h."""
        for arg, said in (("PORT:0:4", b"No UART at 0h (PORT:0:4)"),
                          ("PORT::4", b"Port syntax error"),
                          ("PORT:3G8:4", b"Port syntax error")):
            with self.subTest(arg=arg):
                r = visit(arg, serial="nullmodem", timeout=60).wait()
                self.assertEqual(r.rc, 1, r.log)
                self.assertIn(said, r.stdout)


class SimUartLeft(unittest.TestCase):
    """The sim build, its machine set by PC_COM1_* to make each fault."""

    def visit_to_prompt(self, env, args=(), timeout=30):
        d = faults.lv.lord_dir(self, {"DOOR.SYS": faults.door_sys()})
        ours, theirs = socket.socketpair()
        env = dict({k: v for k, v in os.environ.items() if not k.startswith("PC_")},
                   PC_COM1="fd:%d" % theirs.fileno(), **env)
        proc = subprocess.Popen([faults.lv.SIM_ELDERON, "DOOR.SYS", "1"] + list(args), cwd=d,
                                env=env, pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        theirs.close()
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        line = callerline.Line(ours)
        return d, proc, line, line.read_until(faults.PROMPT_END, timeout=timeout)

    def test_switches_make_the_faults_the_module_takes(self):
        for env in ({"PC_COM1_LEFT": "dlab,div=12,ier=0f,fcr=c7,mcr=0b,rx=3"},
                    {"PC_COM1_THRE_LOST": "20", "PC_COM1_BPS": "9600"},
                    {"PC_COM1_UART": "16550"}):
            with self.subTest(env=env):
                d, proc, line, ok = self.visit_to_prompt(env)
                self.assertTrue(ok, line.got[-300:])
                line.sock.close()
                proc.communicate(timeout=60)

    def test_scattered_dsr_dips_never_end_the_call(self):
        """Nine 0.6 s dips of DSR 3 s apart on a line watched for DSR."""
        d, proc, line, ok = self.visit_to_prompt({"PC_COM1_GLITCH": "dsr:600:3000:9",
                                                  "PC_CLOCK_RATE": "10"}, ["PORT:3F8:4,DSR"])
        self.assertTrue(ok, line.got[-300:])
        line.mark = len(line.got)
        self.assertFalse(line.read_until(b"ATH1", timeout=4), "30 s of the line's time")
        self.assertIsNone(proc.poll())
        line.type(b"G", b"")
        self.assertTrue(line.read_until(b"Back to Town"), line.got[-300:])
        line.sock.close()
        proc.communicate(timeout=60)

    def test_line_at_another_rate_is_garbage(self):
        """A UART left at 115200 bit/s on a line at 2400: the caller reads no text."""
        d, proc, line, ok = self.visit_to_prompt({"PC_COM1_LINE_BPS": "2400"}, timeout=5)
        self.assertFalse(ok)
        self.assertNotIn(b"Elderon", line.got)
        line.sock.close()
        proc.kill()
        proc.communicate()


if __name__ == "__main__":
    unittest.main()
