"""COM1 of the real machine wired to a TCP peer of the test: DOSBox's nullmodem,
and its modem with a real carrier."""
import unittest

import dosbox
from peer import read_until


class Serial(unittest.TestCase):
    def test_polled_uart_talks_to_the_peer(self):
        r = dosbox.start("tests/UART.COM", serial="nullmodem", timeout=60)
        conn = r.accept()
        conn.settimeout(20)
        self.assertEqual(read_until(conn, 64, b"\n"), b"READY\r\n")
        conn.sendall(b"hello")                  # only after the program spoke
        self.assertEqual(read_until(conn, 5), b"HELLO")
        r.wait()
        conn.close()
        self.assertEqual(r.rc, 7, "carrier should show on while the peer is there")

    def test_modem_carrier_rises_on_answer_and_drops_on_close(self):
        r = dosbox.start("tests/MODEM.COM", serial="modem", timeout=60)
        conn = r.connect()
        conn.settimeout(30)
        self.assertIn(b"WELCOME\r\n", read_until(conn, 64, b"WELCOME\r\n"))
        conn.close()
        r.wait()
        self.assertEqual(r.rc, 0, "2: no carrier on answer, 3: no drop on close")


if __name__ == "__main__":
    unittest.main()
