"""Menu sessions that ELDCFG runs on both machines; what DOSBox showed for
them is kept in golden/ and the sim build is held to it."""

NEWS = (b"`3       The `%Elderon`3 has been spotted outside of Town!\r\n"
        b"`.                                `2-`0=`2-`0=`2-`0=`2-\r\n")


def cfg(sysop, board, added, dropfile, misc1):
    return b"%s\r\n%s\r\n%d\r\n%d\r\n%s\r\n" % (sysop, board, added, dropfile, misc1)


def _modules(numbers):
    return b"".join(b"M%d.EXE *\r\n`2M%d\r\n" % (i, i) for i in numbers)


# name: (files before, keys, files after, golden output or None)
SESSIONS = {
    "setup": (
        {"3RDPARTY.DAT": b"OTHER.EXE *\r\n`2Other\r\n\x1a", "LOGNOW.TXT": b"news\r\n"},
        "Dc:\\bbs\\door.sys\rSVexmoor\rBQuillmarsh BBS\rA A Q",
        {"ELDERON.CFG": cfg(b"Vexmoor", b"Quillmarsh BBS", 1, 1, b"C:\\BBS\\DOOR.SYS"),
         "3RDPARTY.DAT": b"OTHER.EXE *\r\n`2Other\r\nELDERON.EXE C:\\BBS\\DOOR.SYS *\r\n"
                         b"`2The `%Elderon\r\n",
         "LOGNOW.TXT": b"news\r\n" + NEWS},
        "setup.out"),
    "uninstall": (
        {"ELDERON.CFG": cfg(b"Vex", b"Quill", 1, 1, b"DOOR.SYS"), "3RDPARTY.DAT": _modules(range(1, 16))},
        "U 23\r Q",            # a key at the page's pause; the entry on the second page
        {"ELDERON.CFG": cfg(b"Vex", b"Quill", 0, 1, b"DOOR.SYS"),
         "3RDPARTY.DAT": _modules(i for i in range(1, 16) if i != 12)},
        "uninstall.out"),
    "settings with LF line ends": (
        {"ELDERON.CFG": b"Vex\nQuill\n1\n1\nDOOR.SYS\n"},
        "Q",
        {"ELDERON.CFG": cfg(b"Vex", b"Quill", 1, 1, b"DOOR.SYS")},
        "lf.out"),
}

# The screen after A, the pause and Q in an empty folder.
SCREEN_KEYS = "A Q"
SCREEN_GOLDEN = "closing.screen"
