"""Who may include what, and the check that holds every source file to it.

The rule.  Each folder of the tree is a room; a file sees its own room and
what its line below names, nothing else (a name ending in / is a folder
and all below it; pc/*.h is a header directly in pc/: the seam pc/pc.h
and the hardware's register names that driver and models share):

  game/           door/door.h, pc/pc.h, files/ (the file routines all
                  three programs share)
  door/door.h     nothing of the tree: it is the whole door as the module
                  and a host see it
  door/           the four parts caller/, comm/, console/ and sysop/ are
                  peers and see each other's headers; pc/*.h
  host/           door/door.h, game/game.h (LORDHOST shares the module's
                  colour-code writer), files/, pc/pc.h
  config/         files/, pc/pc.h, release/version.h; never door/
  files/          pc/pc.h alone: it is linked into every program
  pc/*.h, pc/calls/   the seam, pc/*.h
  pc/sim/, pc/dos/    the seam and their own folder: one machine never
                  sees the other, and nothing outside pc/ sees either
  tools/helpers/  pc/*.h (DOS helper programs built on the seam)
  tests/dosbox/prog/  pc/*.h, tools/helpers/
  tests/machine/  tests/, pc/*.h and all of pc/sim/: these test the
                  sim machine itself
  tests/, fuzz/, bench/  test the system from the inside: game/, door/
                  (its parts' headers too), host/, config/, files/,
                  release/, tests/, pc/*.h, and the sim machine's test API:
                  pc/sim/sim.h, pc/sim/uart.h, pc/sim/line.h; never
                  pc/dos/ nor the rest of pc/sim/

The system (game/, door/, host/, config/, files/, the seam,
tools/helpers/ and tests/dosbox/prog/, which all build for DOS) includes
no C header but those the DOS build's own libc carries: stdint.h,
stddef.h, string.h, stdio.h, stdlib.h and ctype.h.

Every declaration in a header of a door part (door/<part>/*.h) is marked
DOOR_PRIV (door/priv.h): a call or a variable the parts offer each other,
not the module; door/door.h marks none.

A new folder has no room until a line of ROOMS below gives it one; the
check names its files until then.  Run by hand:
    python3 tests/rules/test_includes.py
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

SRC = os.path.abspath(os.environ.get("ELDERON_SRC",
                                     os.path.join(os.path.dirname(__file__), "..", "..")))

SEAM = "pc/pc.h"
TEST_SEES = ["game/", "door/", "host/", "config/", "files/", "release/", "tests/", "pc/*.h",
             "pc/sim/sim.h", "pc/sim/uart.h", "pc/sim/line.h"]

# (room, what it sees besides itself, whether it is system code for DOS);
# a file belongs to the longest room that holds it.
ROOMS = [
    ("game/", ["door/door.h", SEAM, "files/"], True),
    ("door/door.h", [], True),
    ("door/", ["pc/*.h"], True),
    ("host/", ["door/door.h", "game/game.h", "files/", SEAM], True),
    ("config/", ["files/", SEAM, "release/version.h"], True),
    ("files/", [SEAM], True),
    ("release/", [], True),
    ("pc/*.h", [], True),
    ("pc/calls/", ["pc/*.h"], True),
    ("pc/sim/", ["pc/*.h"], False),
    ("pc/dos/", ["pc/*.h"], False),
    ("tools/helpers/", ["pc/*.h"], True),
    ("tests/dosbox/prog/", ["pc/*.h", "tools/helpers/"], True),
    ("tests/machine/", ["tests/", "pc/*.h", "pc/sim/"], False),
    ("tests/", TEST_SEES, False),
    ("fuzz/", TEST_SEES, False),
    ("bench/", TEST_SEES, False),
]

LIBC = {"stdint.h", "stddef.h", "string.h", "stdio.h", "stdlib.h", "ctype.h"}
SOURCES = (".c", ".cc", ".cpp", ".h", ".S")
PRIV = "DOOR_PRIV"
DOOR_PART_HEADER = re.compile(r"door/[^/]+/[^/]+\.h$")

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]*)[>"]', re.M)
# comments, and the literals that could hold what looks like one
COMMENT = re.compile(r"""/\*.*?\*/|//[^\n]*|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'""", re.S)


def matches(pattern, path):
    if pattern.endswith("/"):
        return path.startswith(pattern)
    return re.fullmatch(pattern.replace(".", r"\.").replace("*", "[^/]*"), path) is not None


def room_of(path):
    found = [r for r in ROOMS if matches(r[0], path)]
    return max(found, key=lambda r: len(r[0])) if found else None


def blank_comments(text):
    """The text with its comments blanked, line ends kept so lines still count."""
    def blank(m):
        c = m.group(0)
        return c if c[0] in "\"'" else re.sub(r"[^\n]", " ", c)
    return COMMENT.sub(blank, text)


def sources(root):
    for top, dirs, files in os.walk(root):
        # a build tree (one with a CMakeCache.txt) holds no sources of ours
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(top, d, "CMakeCache.txt")))
        for f in sorted(files):
            if f.endswith(SOURCES):
                yield os.path.relpath(os.path.join(top, f), root).replace(os.sep, "/")


def resolve(root, path, name):
    """The tree path a quoted include names, as the compilers find it: beside
    the file, then from the top of the tree, then in tests/lib/."""
    for base in (os.path.dirname(path), "", "tests/lib"):
        p = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if not p.startswith("../") and os.path.isfile(os.path.join(root, p)):
            return p
    return None


def unmarked(text):
    """Declarations at file scope of a door part's header that lack DOOR_PRIV."""
    text = re.sub(r"^[ \t]*#.*$", "", blank_comments(text), flags=re.M)
    out, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "{(":
            depth += 1
        elif c in "})":
            depth -= 1
        elif c == ";" and depth == 0:
            stmt = " ".join(text[start:i].split())
            start = i + 1
            if stmt and "{" not in stmt and not stmt.startswith(("typedef ", PRIV + " ")):
                out.append(stmt)
    return out


def breaks(root=SRC):
    """One line per include, header or file that breaks the rule."""
    found = []
    for path in sources(root):
        with open(os.path.join(root, path), encoding="latin-1") as f:
            text = f.read()
        room = room_of(path)
        if room is None:
            found.append(f"{path}: no room of the include rule holds this folder")
            continue
        name, sees, system = room
        for m in INCLUDE.finditer(blank_comments(text)):
            line = text.count("\n", 0, m.start()) + 1
            kind, inc = m.groups()
            where = f"{path}:{line}: "
            if kind == "<":
                if system and inc not in LIBC:
                    found.append(where + f"<{inc}> is no header of the DOS build's libc")
                continue
            target = resolve(root, path, inc)
            if target is None:
                found.append(where + f'"{inc}" is in no folder of the tree')
            elif not any(matches(p, target) for p in [name] + sees):
                found.append(where + f"{name} may not include {target}")
        if DOOR_PART_HEADER.match(path):
            for decl in unmarked(text):
                found.append(f"{path}: not marked {PRIV}: {decl[:60]}")
        elif path == "door/door.h" and PRIV in blank_comments(text):
            found.append(f"{path}: {PRIV} marks what the module and a host see")
    return found


class TreeKeepsTheRule(unittest.TestCase):
    def test_no_source_file_breaks_the_include_rule(self):
        self.assertEqual(breaks(), [])


class PlantedBreaksAreNamed(unittest.TestCase):
    """A small tree of planted breaks beside files that keep the rule."""

    HEADERS = ["door/door.h", "door/priv.h", "door/comm/com.h", "door/caller/caller.h",
               "pc/pc.h", "pc/uart_regs.h", "pc/sim/sim.h", "pc/sim/machine.h",
               "pc/dos/dos.h", "files/files.h", "config/eldcfg.h", "game/game.h"]

    # (file, its text, the break named, or None when the file keeps the rule)
    CASES = [
        ("game/ok.cc", '#include "game/game.h"\n#include "door/door.h"\n#include "pc/pc.h"\n'
         '#include "files/files.h"\n#include <string.h>\n', None),
        ("game/peek.cc", '#include "door/door.h"\n#include "door/comm/com.h"\n',
         "game/peek.cc:2: game/ may not include door/comm/com.h"),
        ("game/cfg.cc", '#include "config/eldcfg.h"\n', "game/ may not include config/eldcfg.h"),
        ("game/libc.cc", "#include <unistd.h>\n", "game/libc.cc:1: <unistd.h> is no header"),
        ("game/commented.cc", '/* #include "door/comm/com.h" */\n// #include <unistd.h>\n'
         'const char *s = "/*";\n#include "door/comm/com.h"\n// */\n',
         "game/commented.cc:4: game/ may not include door/comm/com.h"),
        ("door/caller/ok.cc", '#include "door/comm/com.h"\n#include "pc/uart_regs.h"\n', None),
        ("door/comm/sim.cc", '#include "pc/sim/sim.h"\n', "door/ may not include pc/sim/sim.h"),
        ("host/peek.cc", '#include "door/caller/caller.h"\n',
         "host/ may not include door/caller/caller.h"),
        ("config/door.cc", '#include "door/door.h"\n', "config/ may not include door/door.h"),
        ("files/menu.cc", '#include "config/eldcfg.h"\n',
         "files/ may not include config/eldcfg.h"),
        ("pc/sim/other.cc", '#include "pc/dos/dos.h"\n', "pc/sim/ may not include pc/dos/dos.h"),
        ("pc/sim/host.cc", "#include <unistd.h>\n", None),
        ("tests/elderon/ok.cc", '#include "door/caller/caller.h"\n#include "pc/sim/sim.h"\n'
         "#include <unistd.h>\n", None),
        ("tests/elderon/deep.cc", '#include "pc/sim/machine.h"\n',
         "tests/ may not include pc/sim/machine.h"),
        ("fuzz/dos.cc", '#include "../pc/dos/dos.h"\n', "fuzz/ may not include pc/dos/dos.h"),
        ("tests/machine/ok.cc", '#include "pc/sim/machine.h"\n', None),
        ("game/lost.cc", '#include "nothere.h"\n', '"nothere.h" is in no folder'),
        ("newroom/x.cc", "", "newroom/x.cc: no room"),
        ("door/sysop/sysop.h", '#include "door/priv.h"\nstruct s { int a; };\n'
         "enum e { one, two };\nDOOR_PRIV extern int marked;\nDOOR_PRIV void door_ok(void);\n"
         "void door_chat(struct s *p,\n               int n);\n",
         "door/sysop/sysop.h: not marked DOOR_PRIV: void door_chat(struct s *p, int n)"),
    ]

    def test_each_planted_break_is_named_and_nothing_else(self):
        tree = tempfile.mkdtemp(prefix="elderon-includes-")
        self.addCleanup(shutil.rmtree, tree, True)
        files = [(h, "") for h in self.HEADERS] + [(c[0], c[1]) for c in self.CASES]
        for path, text in files:
            os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
        found = breaks(tree)
        for path, _, named in self.CASES:
            with self.subTest(path=path):
                hits = [b for b in found if b.startswith(path + ":")]
                if named is None:
                    self.assertEqual(hits, [])
                else:
                    self.assertTrue(any(named in b for b in hits), (named, hits))
        self.assertEqual(len(found), sum(1 for c in self.CASES if c[2]), found)

    def test_a_door_h_that_marks_a_call_private_is_named(self):
        tree = tempfile.mkdtemp(prefix="elderon-includes-")
        self.addCleanup(shutil.rmtree, tree, True)
        os.makedirs(os.path.join(tree, "door"))
        with open(os.path.join(tree, "door", "door.h"), "w") as f:
            f.write("DOOR_PRIV void door_open(void);\n")
        self.assertEqual(breaks(tree), ["door/door.h: DOOR_PRIV marks what the module and a host see"])


if __name__ == "__main__":
    found = breaks()
    print("\n".join(found) or "every source file keeps the include rule")
    sys.exit(1 if found else 0)
