"""ELDERON.EXE's serial layer under stress in DOSBox, over a nullmodem line that
carries the modem lines: the caller pastes into the sysop's chat while the
modem holds clear-to-send down, honouring the program's RTS as a modem does;
holds the output with Ctrl-S and lets it go; and the sysop's F8 ends the visit
within seconds while the caller holds Ctrl-S behind a full ring."""
import select
import time
import unittest

import dosbox
import lordvisit as lv

CPS = 960               # DOSBox leaves COM1 at 9600 bit/s


def door_sys():
    door = lv.read(lv.FIXTURE, "DOOR.SYS").split(lv.CRLF)
    door[0], door[1] = b"COM1:", b"9600"
    return lv.CRLF.join(door)


def typed(n, seed):
    """Lines of text with a CR at each end, as a terminal pastes them."""
    return bytes(13 if i % 61 == 60 else ord("a") + (i * 7 + seed) % 26 for i in range(n))


class Peer:
    """The caller and their modem on the line's far end.  What DOSBox sends is
    data, with FF xx for the program's RTS and DTR (bit 0, bit 1) and FF FF
    for a data byte FFh; what we send is data, with FF xx for our CTS and DSR."""

    def __init__(self, sock):
        self.sock, self.data, self.rts, self.rts_drops = sock, bytearray(), 1, 0
        self.pending, self.eof = b"", False

    def pump(self, seconds=0.0):
        end = time.monotonic() + seconds
        while True:
            left = max(0.0, end - time.monotonic())
            r, _, _ = select.select([self.sock], [], [], min(left, 0.01))
            if r:
                chunk = self.sock.recv(65536)
                if not chunk:
                    self.eof = True
                    return
                self.decode(chunk)
            elif time.monotonic() >= end:
                return

    def decode(self, chunk):
        buf = self.pending + chunk
        i = 0
        while i < len(buf):
            if buf[i] != 0xFF:
                self.data.append(buf[i])
                i += 1
            elif i + 1 == len(buf):
                break
            else:
                if buf[i + 1] == 0xFF:
                    self.data.append(0xFF)
                else:
                    rts = buf[i + 1] & 1
                    self.rts_drops += self.rts and not rts
                    self.rts = rts
                i += 2
        self.pending = buf[i:]

    def until(self, want, timeout=30, start=0):
        end = time.monotonic() + timeout
        while want not in self.data[start:] and not self.eof and time.monotonic() < end:
            self.pump(0.05)
        return want in self.data[start:]

    def cts(self, up):
        self.sock.sendall(bytes([0xFF, 3 if up else 2]))

    def paste(self, text, stall=None, rate=1.0):
        """Sends text at rate times the line rate, a few bytes at a time, only
        while RTS is up; gives up once RTS has been down for stall seconds.
        The bytes sent.  A DOSBox slowed by a busy host takes the line's bytes
        more slowly than the clock on the wall says: what it has not taken
        when RTS drops is in flight, so a slower sender keeps that small."""
        for i in range(0, len(text), 4):
            down = time.monotonic()
            while not self.rts and not self.eof:
                if stall is not None and time.monotonic() - down > stall:
                    return i
                self.pump(0.01)
            self.sock.sendall(text[i:i + 4])
            self.pump(4.0 / CPS / rate)
        return len(text)


def echoed(text):
    return text.replace(b"\r", b"\r\n")


class SerialStress(unittest.TestCase):
    @staticmethod
    def diff(peer, start, text):
        got, want = bytes(peer.data[start:]), echoed(text)
        same = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        return "%d of %d bytes back, the same up to %d; RTS dropped %d times" % (
            len(got), len(want), same, peer.rts_drops)

    def test_chat_paste_with_clear_to_send_down_ctrl_s_and_f8_behind_a_full_ring(self):
        # The sysop opens the chat, then presses F8 some 27 s later, in the
        # last phase: by then the caller holds Ctrl-S behind a full ring.
        r = dosbox.start("ELDERON.EXE", "DOOR.SYS 1", fixture=lv.FIXTURE,
                         files={"DOOR.SYS": door_sys()}, serial="nullmodem-lines",
                         keys=[dosbox.pause(40), dosbox.F10, dosbox.pause(500), dosbox.F8],
                         timeout=120)
        peer = Peer(r.accept())
        self.assertTrue(peer.until(b"Mystical Voices are heard...\r\n"), bytes(peer.data[-200:]))
        start = len(peer.data)

        # The modem holds clear-to-send down while the caller pastes: the
        # echo fills the ring, the ring of what came in fills, RTS drops and
        # the caller waits; clear-to-send back, everything comes through.
        peer.cts(False)
        first = typed(3000, 1)
        sent = peer.paste(first, stall=1.0, rate=0.7)
        self.assertLess(sent, len(first), "RTS never held the caller back")
        self.assertLess(len(peer.data) - start, 32, "output went on with clear-to-send down")
        peer.cts(True)
        peer.paste(first[sent:])
        self.assertTrue(peer.until(echoed(first), timeout=60, start=start), self.diff(peer, start, first))

        # Ctrl-S holds the echo; Ctrl-Q lets it go.
        mark = len(peer.data)
        peer.sock.sendall(b"\x13")
        peer.pump(0.3)
        peer.paste(b"while held")
        peer.pump(1.0)
        self.assertEqual(bytes(peer.data[mark:]), b"", "output while Ctrl-S held")
        peer.sock.sendall(b"\x11")
        self.assertTrue(peer.until(b"while held", timeout=10, start=mark))
        peer.pump(0.5)
        self.assertEqual(bytes(peer.data[start:]), echoed(first) + b"while held",
                         "every byte of the caller's came back once and in order")

        # Ctrl-S again and a paste behind it until the ring is full and RTS
        # holds the caller; the sysop's F8 ends the visit all the same.
        peer.sock.sendall(b"\x13")
        peer.pump(0.3)
        stuck = time.monotonic()
        drops = peer.rts_drops
        self.assertLess(peer.paste(typed(3000, 2), stall=1.0, rate=0.7), 3000, "RTS never held the caller")
        self.assertGreater(peer.rts_drops, drops)
        while r.proc.poll() is None and time.monotonic() - stuck < 60:
            peer.pump(0.2)
        r.wait()
        ended = time.monotonic() - stuck
        self.assertEqual(r.rc, 0, r.log)
        self.assertIn("Sysop return request msg", "\n".join(r.rows))
        # F8 comes some 15 s into this phase; the visit then ends in seconds:
        # the close's drain gives a line that takes nothing 3 s.
        self.assertLess(ended, 30, "the visit ran on after F8")
        peer.sock.close()


if __name__ == "__main__":
    unittest.main()
