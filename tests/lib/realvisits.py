"""realvisits -- what a visit from each real drop file of tests/fixtures/real
gives, the same on both machines: the status line, "Sec=" and the caller's
port with the whole visit on it, or the start-up message for a port that
has no UART."""
import os

SRC = os.environ.get("ELDERON_SRC", os.path.join(os.path.dirname(__file__), "..", ".."))
REAL = os.path.join(SRC, "tests", "fixtures", "real")
KINDS = ("PCBOARD", "CALLINFO.BBS", "DORINFO", "DOOR.SYS", "GENERIC.SYS")
SCREEN_TEXT = b"As you wander out of town"     # the mountain's first line, to the caller
LAST_TEXT = b"Back to Town\r\n"                  # and the visit's last, once G is typed

# path, status line 24 up to the times, "Sec=" shown, the caller's COM port
# (0: a local call); or for a port without a UART the start of the message
# instead of the status line and None for the port
VISITS = [
    ("cycon-odyssey-1994/DOOR.SYS", "2 (Local) SYSOP - Media, PA", True, 0),
    ("enigma-bbs/node1/DOOR.SYS", "1 (57600E) Dana Example - Springfield, OR", True, 1),
    ("enigma-bbs/node1/DORINFO1.DEF", "1 (57600) dana dana - Springfield, OR", True, 1),
    ("enigma-bbs/node11/DOOR.SYS", "11 (57600E) Dana Example - Springfield, OR", True, 1),
    ("enigma-bbs/node11/DORINFOa.DEF", "A (57600) dana dana - Springfield, OR", True, 1),
    ("envy-0.1/temp-node1/door.sys", "1 (38400E) Dana Example - Springfield, OR", True, 1),
    ("envy-0.1/temp-node1/dorinfo1.def", "1 (115200) Dana Example - Springfield, OR", True, 1),
    ("maximus-ng/node01-unix/Door.Sys", b"No UART for COM5: ", False, None),
    ("maximus-ng/node01-unix/Dorinfo1.Def", b"No UART for COM5: ", False, None),
    ("sonic-bbs-1993/dorinfo1.def", "1 (2400 ) anubis", True, 2),
    ("synchronet-3.22a/dos-door-dosemu-31line/DOOR.SYS",
     "1 (38400) Dana Example - Springfield, OR", True, 1),
    ("synchronet-3.22a/dos-door-dosemu/CALLINFO.BBS",
     "1 (38400) Dana Example - Springfield, OR", True, 1),
    ("synchronet-3.22a/dos-door-dosemu/DOOR.SYS", "1 (38400E) Dana Example - Springfield, OR", True, 1),
    ("synchronet-3.22a/dos-door-dosemu/DORINFO1.DEF",
     "1 (38400) DANA EXAMPLE - SPRINGFIELD, OR", True, 1),
    ("synchronet-3.22a/dos-door-dosemu/PCBOARD.SYS", "2 (TelneE) Dana Example", False, 1),
    ("synchronet-3.22a/native-unix/DOOR.SYS", "1 (38400E) Dana Example - Springfield, OR", True, 1),
    ("wwiv-5.x/linux/callinfo.bbs", "(9600) Dana Example -", True, 1),
    ("wwiv-5.x/linux/door.sys", "1 (38400E) Dana Example - Springfield, OR", True, 1),
    ("wwiv-5.x/linux/dorinfo1.def", "1 (38400) DANA  - Springfield, OR", True, 1),
    ("wwiv-5.x/linux/pcboard.sys", "0 (3840E) DANA", False, 1),
    ("wwiv-5.x/windows/callinfo.bbs", "(9600) Dana Example -", True, 1),
    ("wwiv-5.x/windows/door.sys", "1 (38400E) Dana Example - Springfield, OR", True, 1),
    ("wwiv-5.x/windows/dorinfo1.def", "1 (38400) DANA  - Springfield, OR", True, 1),
    ("wwiv-5.x/windows/pcboard.sys", "0 (3840E) DANA", False, 1),
    ("x84/node1/CALLINFO.BBS", "1 (57600) dana - Springfield, OR", True, 1),
    ("x84/node1/DOOR.SYS", "1 (57600E) dana dana - Springfield, OR", True, 1),
    ("x84/node1/DORINFO1.DEF", "1 (57600) dana dana - Springfield, OR", True, 1),
]

PORT_FIX = b": give the caller's port as PORT:AAAA:X or PORT:F:n\r\n"


def drop_files():
    """The relative paths of every DOS-door drop file in the folder, sorted."""
    return sorted(os.path.relpath(os.path.join(top, n), REAL)
                  for top, _, names in os.walk(REAL)
                  for n in names if any(k in n.upper() for k in KINDS))


def read(rel):
    with open(os.path.join(REAL, rel), "rb") as f:
        return f.read()


def check(test, visit, rc, stdout, rows, got, before, after):
    """Holds one visit to its row: exit code, message or status line, which
    COM ports received the game's screen (got: {port: bytes}), the file on disk."""
    rel, want, sec, com = visit
    if com is None:
        test.assertEqual(rc, 1, stdout)
        test.assertTrue(stdout.startswith(want), stdout)
        test.assertTrue(stdout.endswith(PORT_FIX), stdout)
        test.assertEqual(after, before)
        return
    test.assertEqual(rc, 0, stdout[-300:] if stdout else stdout)
    test.assertEqual(rows[23][:68].rstrip(), want, rows[23])
    test.assertEqual("Sec=" in rows[24], sec, rows[24])
    test.assertNotIn("System Time Expired!", "\n".join(rows))
    for n, data in got.items():
        test.assertEqual(SCREEN_TEXT in data, n == com, (n, data[-80:]))
        test.assertEqual(data.endswith(LAST_TEXT), n == com, (n, data[-80:]))
    if "PCBOARD" in os.path.basename(rel).upper():
        test.assertEqual(len(after), len(before))
        test.assertEqual(after[9:109], before[9:109])
        left = int.from_bytes(before[109:111], "little")
        test.assertIn(int.from_bytes(after[109:111], "little"), (left, left - 1))
    else:
        test.assertEqual(after, before)
