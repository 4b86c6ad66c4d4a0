"""peer -- the test's end of a serial line on a TCP socket."""


def read_until(conn, n, end=None):
    """Up to n bytes from conn, stopping early after end or at end of file."""
    data = b""
    while len(data) < n and (end is None or end not in data):
        chunk = conn.recv(256)
        if not chunk:
            break
        data += chunk
    return data
