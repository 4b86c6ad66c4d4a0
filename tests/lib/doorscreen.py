"""doorscreen -- the local screen at the end of a visit that the sysop ends
with F8 at the first menu, as both machines must leave it: the PC_SCREEN
dump with the status line's clock and date masked."""
import os

SRC = os.environ.get("ELDERON_SRC", os.path.join(os.path.dirname(__file__), "..", ".."))
GOLDEN = os.path.join(SRC, "tests", "dosbox", "golden", "door_f8_screen.txt")
F8 = 0x4200


def masked(dump):
    """The dump (bytes, 50 LF-ended rows) with the times and the date blotted out."""
    rows = dump.split(b"\n")
    line24 = bytearray(rows[23])
    line24[68:73] = b"##:##"
    line24[74:79] = b"##:##"
    rows[23] = bytes(line24)
    rows[24] = b"##/##/##" + rows[24][8:]
    return b"\n".join(rows)


def golden():
    with open(GOLDEN, "rb") as f:
        return f.read()
