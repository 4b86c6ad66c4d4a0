"""callerline -- the caller's end of a serial line in the tests: it reads what
the program sends and types keys only once their prompt has arrived, since a
UART loses what comes before the program reads it."""
import os
import select
import time


class Line:
    wait = 20           # seconds read_until waits by default

    def __init__(self, sock):
        self.sock, self.got, self.mark, self.eof = sock, b"", 0, False

    def kill(self):
        """Ends the program a subclass started on the line (self.proc), if it
        still runs, and closes the caller's end."""
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.communicate()
        if self.sock and self.sock.fileno() >= 0:
            self.sock.close()

    def read_until(self, want, timeout=None):
        """Reads the line until want has arrived since the last key (or the line
        ends); True when it did."""
        end = time.time() + (self.wait if timeout is None else timeout)
        while want not in self.got[self.mark:] and not self.eof and time.time() < end:
            r, _, _ = select.select([self.sock], [], [], 0.1)
            if r:
                data = self.sock.recv(65536)
                if not data:
                    self.eof = True
                self.got += data
        return want in self.got[self.mark:]

    def pause_before(self, text, timeout=60):
        """Reads until a pause or text has come since the last key: True for
        a pause (a key is wanted), False for text, the line's end or the time."""
        end = time.time() + timeout
        while time.time() < end and not self.eof:
            if text in self.got[self.mark:]:
                return False
            if b"<MoRE>" in self.got[self.mark:]:
                return True
            self.read_until(b"\0never", timeout=0.1)
        return False

    def type(self, keys, after):
        """Waits for the prompt after, then types keys."""
        if not self.read_until(after):
            raise AssertionError("no %r in %r" % (after, self.got[-600:]))
        self.mark = len(self.got)
        self.sock.sendall(keys)

    def rest(self, timeout=60):
        """What the line still brings until it ends (or the time runs out),
        then the line closed; everything received."""
        self.read_until(b"\0never", timeout)
        self.sock.close()
        return self.got

    def town_and_back(self, name=b"Barak", at_the_mountain=b"G"):
        """Under LORDHOST: logs in, leaves for the module, answers its first
        prompt, takes each pause until the town's menu is back, and quits."""
        self.type(name + b"\r", b"warrior?")
        self.type(b" ", b"<MoRE>")
        self.type(b"1", b"What now")
        self.type(at_the_mountain, b"Your choice")
        while self.pause_before(b"What now"):
            self.type(b" ", b"<MoRE>")
        self.type(b"Q", b"What now")


class Pty:
    """The BBS's end of a pty, as a caller's socket for Line."""

    def __init__(self, fd):
        self.fd = fd

    def fileno(self):
        return self.fd

    def recv(self, n):
        try:
            return os.read(self.fd, n)
        except OSError:         # EIO: the door has closed its end
            return b""

    def sendall(self, data):
        os.write(self.fd, data)

    def close(self):
        pass
