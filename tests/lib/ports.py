"""ports -- TCP port numbers for programs that must listen on a port the test
names (DOSBox's modem and server nullmodem, a sim machine's listen: line).

    import ports
    port = ports.reserve()      # free now, and kept free for this process
    ...
    ports.release(port)         # or left to the end of the process

A port found free and then closed again is free for anyone: the system may
hand it out the next moment as the local end of some connection, or another
test may take it, and the program that was to listen there then cannot (and
DOSBox does not say so), while the test connects to whoever got it.  So a
port given out here lies outside the system's ephemeral range, which it
never hands out by itself, and is locked in a file of the temp folder that
every test process on the machine shares, until released or the process
ends; it is also one nothing is bound to just now, lingering connections
included.

The ports come from 10000-65535 unless ELDERON_TEST_PORTS names a range
(ELDERON_TEST_PORTS=20000-29999), so that two runs on one machine, or a run
and a BBS that listens in the same range, can be kept apart."""
import atexit
import fcntl
import os
import random
import socket
import tempfile

_LOW, _HIGH = 10000, 65535
RANGE_VARIABLE = "ELDERON_TEST_PORTS"
_lock_file = None
_held = set()


def _ephemeral():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(x) for x in f.read().split())
        return low, high
    except (OSError, ValueError):
        return 32768, 60999


def port_range():
    """(low, high) of the ports to give out, both included."""
    text = os.environ.get(RANGE_VARIABLE, "")
    if not text:
        return _LOW, _HIGH
    try:
        low, high = (int(x) for x in text.split("-"))
    except ValueError:
        low = high = 0
    if not 1 <= low <= high <= 65535:
        raise RuntimeError("%s=%r: give the ports as LOW-HIGH, from 1 to 65535" % (RANGE_VARIABLE, text))
    return low, high


def _bindable(port):
    s = socket.socket()
    try:
        s.bind(("", port))      # every address, and no reuse: a lingering connection counts
        return True
    except OSError:
        return False
    finally:
        s.close()


def reserve():
    """A port number no test on the machine holds and nothing is bound to."""
    global _lock_file
    if _lock_file is None:
        _lock_file = open(os.path.join(tempfile.gettempdir(), "elderon-test-ports.lock"), "a+")
        atexit.register(_lock_file.close)
    low, high = _ephemeral()
    first, last = port_range()
    every = range(first, last + 1)
    choices = [p for p in every if not low <= p <= high] or list(every)
    random.shuffle(choices)
    for port in choices:
        if port in _held:
            continue
        try:        # one byte a port; a record lock goes with the process that holds it
            fcntl.lockf(_lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, port)
        except OSError:
            continue
        if _bindable(port):
            _held.add(port)
            return port
        fcntl.lockf(_lock_file, fcntl.LOCK_UN, 1, port)
    raise RuntimeError("no free TCP port in %d-%d" % (first, last))


def release(port):
    if port in _held:
        _held.discard(port)
        fcntl.lockf(_lock_file, fcntl.LOCK_UN, 1, port)
