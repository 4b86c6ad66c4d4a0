"""lordvisit -- what a visit to the Elderon leaves behind, for the visit tests.

A small LORD directory (from tests/fixtures/lord/local), the module's random
generator, and the exact lines a judgement appends to LORD's files, so a test
can hold MAIL<n>.DAT, LOGNOW.TXT and ELDERON.DAT to them byte for byte.
"""
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import time

SRC = os.environ.get("ELDERON_SRC", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("ELDERON_BUILD", os.path.join(SRC, "build"))
SIM_ELDERON = os.path.join(BUILD, "sim", "elderon")
FIXTURE = os.path.join(SRC, "tests", "fixtures", "lord", "local")

CRLF = b"\r\n"
SEPARATOR = b"`." + b" " * 32 + b"`2-`0=`2-`0=`2-`0=`2-"
LETTER = b"`!         -=  `3A letter from the `%Elderon`3! `!=-"
TIPS = [
    b"`2  Beware of the `4Dragon`2.  He is very powerful!",
    b"`2  Enter the Krovan Tavern.  It's good for you!",
    b"`2  Good Luck is comming your way!",
    b"`2  You better run and hide.  Bad Luck is near!",
]
OBJECTS = ["Magic 8 ball", "Crystal Ball", "Deck of Cards", "Shiny Gold Piece", "record of"]
# key: (mail command, gift text in the news)
GIFTS = {
    "W": (b"`E10000", b"more Experiance"),
    "S": (b"`M20", b"more Strength"),
    "M": (b"`b2000000", b"Gold"),
    "K": (b"`K", b"a kid"),
    "B": (b"`}", b"some Beauty"),
    "D": (b"`D20", b"more Defence"),
    "L": (b"`;20", b"more Life"),
}
WORTHY_MAX = 14         # verdicts 1..14 are worthy


def draw(seconds_of_day):
    """One draw after seeding from a time of day in seconds."""
    state = ((seconds_of_day & 0xFFFF) * 22695477 + 1) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF


def seconds(hms):
    h, m, s = (int(x) for x in hms.split(":"))
    return h * 3600 + m * 60 + s


def folder(test, files, prefix="lord-"):
    """A fresh folder holding files ({name: bytes}); removed after the test."""
    d = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, d, True)
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
    return d


def lord_dir(test, extra=None):
    """A fresh LORD directory holding the local fixture; removed after the test."""
    files = {name: read(FIXTURE, name) for name in os.listdir(FIXTURE)}
    files.update(extra or {})
    return folder(test, files)


def read(d, name):
    """The file's bytes, or None; a name the DOS side made may stand in
    lower case (dosemu2 makes new files so)."""
    p = os.path.join(d, name)
    if not os.path.exists(p):
        p = os.path.join(d, name.lower())
    if not os.path.exists(p):
        return None
    with open(p, "rb") as f:
        return f.read()


def full_disk(limit):
    """A preexec_fn under which every file stops growing at limit bytes, as
    on a full disk: writes past it come back short."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
    return apply


def run_sim(d, args, keys=b"", clock=None, rate=None, timeout=60, fsize=None):
    """Runs the sim ELDERON in d; returns (exit code, standard output, screen
    rows).  fsize: every file stops at that many bytes."""
    env = dict(os.environ)
    screen = os.path.join(d, "screen.dump")
    env["PC_SCREEN"] = screen
    for k in ("PC_CLOCK", "PC_CLOCK_RATE"):
        env.pop(k, None)
    if clock:
        env["PC_CLOCK"] = clock
    if rate:
        env["PC_CLOCK_RATE"] = str(rate)
    p = subprocess.run([SIM_ELDERON] + list(args), cwd=d, input=keys, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                       preexec_fn=full_disk(fsize) if fsize else None)
    rows = screen_rows(screen)
    if os.path.exists(screen):
        os.remove(screen)
    return p.returncode, p.stdout, rows


def screen_rows(path):
    """The 25 text rows of a screen dump (CP437 read as Latin-1), or []."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    return [data[i * 81:i * 81 + 80].decode("latin-1") for i in range(25)]


def door_sys(speed=b"19200"):
    """The fixture's DOOR.SYS for a caller on COM1 at speed."""
    door = read(FIXTURE, "DOOR.SYS").split(CRLF)
    door[0], door[1] = b"COM1:", speed
    return CRLF.join(door)


def ledger_record(name, number, day):
    return name.encode().ljust(32, b"\0")[:32] + struct.pack("<hh", number, day)


def news_lines(player, key):
    gift = GIFTS[key][1]
    return b"`%  The Elderon `2gave `3" + player.encode() + b"`3 " + gift + b"!" + CRLF + SEPARATOR + CRLF


def outcome(text):
    """What the screen (or the caller's stream) says was drawn: (object 1..5, worthy)."""
    m = re.search(r"Ahhh\.\. my (.*?) says that you are (not )?worthy", text)
    if not m:
        return None, None
    shown = m.group(1)
    obj = next(i + 1 for i, o in enumerate(OBJECTS) if shown.startswith(o))
    return obj, m.group(2) is None


def consistent(start, obj, worthy, tip=None, span=60):
    """True when some seconds s1 <= s2 <= s3 after start give the object, the
    verdict and the tip (when given) that the visit showed."""
    s1s = [s for s in range(start, start + span) if draw(s) % 5 + 1 == obj]
    s2s = [s for s in range(start, start + span)
           if (draw(s) % 50 + 1 <= WORTHY_MAX) == worthy]
    if not s1s or not s2s:
        return False
    s2 = next((s for s in s2s if s >= s1s[0]), None)
    if s2 is None:
        return False
    if tip is None:
        return True
    return any(draw(s) % 4 == tip for s in range(s2, start + span))


def expected_mail(key, tip_index, new_file=True):
    out = b""
    if new_file:
        out += LETTER + CRLF + TIPS[tip_index] + CRLF
    return out + GIFTS[key][0] + CRLF


def check_judgement_files(test, d, obj, worthy, start, day):
    """Holds MAIL1.DAT, LOGNOW.TXT and ELDERON.DAT in d to what a judgement of
    Barak's Wisdom question with that object and verdict writes, the draws
    having come between start (seconds of the day) and now."""
    now = time.localtime()
    span = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec - start + 4
    mail = read(d, "MAIL1.DAT")
    if worthy:
        tip = TIPS.index(mail.split(CRLF)[1])
        test.assertTrue(consistent(start - 2, obj, True, tip, span=span))
        test.assertEqual(mail, expected_mail("W", tip))
        test.assertEqual(read(d, "LOGNOW.TXT"), news_lines("Barak", "W"))
    else:
        test.assertTrue(consistent(start - 2, obj, False, span=span))
        test.assertIsNone(mail)
        test.assertIsNone(read(d, "LOGNOW.TXT"))
    test.assertEqual(read(d, "ELDERON.DAT"), ledger_record("Barak", 1, day))


def door32_sys(handle, comm=2, name=b"Barak", emulation=1, minutes=55):
    """A DOOR32.SYS of the fixture's caller: comm 0 local, 1 serial, 2 telnet,
    on the inherited handle given."""
    return CRLF.join([b"%d" % comm, b"%d" % handle, b"38400", b"The Dragon's Den", b"17",
                      name, b"barak", b"30", b"%d" % minutes, b"%d" % emulation, b"1", b""])
