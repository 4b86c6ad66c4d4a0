"""MAP.md held to the tree: every folder of the tree has its line in the
map's list of rooms, every folder that list names is there, every path of
the tree the map names is there too, and every call a row of "Where things
are" names is in one of that row's files.

A line of the rooms is "- `path/`: what it holds".  A name in angle
brackets stands for any one folder and all below it, as fixtures and seeds
go (`fuzz/seeds/<target>/`).  Run by hand:
    python3 tests/rules/test_map.py
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SRC = os.path.abspath(os.environ.get("ELDERON_SRC",
                                     os.path.join(os.path.dirname(__file__), "..", "..")))

ROOM = re.compile(r"^- `([^`]+/)`", re.M)
CODE = re.compile(r"`([^`\n]+)`")
PATH = re.compile(r"(?<![\w./<-])([a-z][\w-]*/[\w./-]*)")
IDENT = re.compile(r"[a-z_][a-z0-9_]*")
SKIPPED = ("__pycache__",)


def tree_files(root):
    """The tree's files, as git sees them (untracked ones too, ignored ones
    not), or every file but build trees' when there is no git."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others",
                              "--exclude-standard", "-z"], capture_output=True, check=True)
        files = [f for f in out.stdout.decode("utf-8", "replace").split("\0") if f]
        if files:
            return [f for f in files if os.path.exists(os.path.join(root, f))
                    and not any(p in SKIPPED for p in f.split("/"))]
    except (OSError, subprocess.CalledProcessError):
        pass
    ignored = set()
    if os.path.exists(os.path.join(root, ".gitignore")):
        with open(os.path.join(root, ".gitignore"), encoding="utf-8") as f:
            ignored = {l.strip().strip("/") for l in f if l.strip().endswith("/")}
    found = []
    for top, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if d != ".git" and d not in SKIPPED
                   and not (top == root and d in ignored)
                   and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))]
        found += [os.path.relpath(os.path.join(top, n), root).replace(os.sep, "/")
                  for n in names]
    return found


def tree_folders(files):
    folders = set()
    for f in files:
        parts = f.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add("/".join(parts[:i]) + "/")
    return folders


def section(text, title):
    """The text of one section of the map, by its title."""
    m = re.search(r"^## %s\n(.*?)(?=^## |\Z)" % re.escape(title), text, re.M | re.S)
    return m.group(1) if m else ""


def rooms(text):
    """The folder list: the lines of the section that names the rooms."""
    return ROOM.findall(section(text, "The rooms"))


def covers(room, folder):
    """A room names the folder, or a pattern room holds it: the folder the
    pattern stands in and all below it."""
    if "<" not in room:
        return room == folder
    return folder.startswith(room[:room.index("<")])


def named_paths(text):
    """Paths of the tree that the map names inside backquotes."""
    paths = set()
    for code in CODE.findall(text):
        for m in PATH.finditer(code):
            if code[m.end():m.end() + 1] not in ("<", "*"):    # a pattern, not a path
                paths.add(m.group(1).rstrip("."))
    return paths


def unnamed_calls(root, text):
    """Calls and variables a row of "Where things are" names that none of
    the row's files holds, so that a rename shows in the map too."""
    found = []
    for row in section(text, "Where things are").splitlines():
        codes = CODE.findall(row)
        files = [c for c in codes if "/" in c and os.path.isfile(os.path.join(root, c))]
        texts = []
        for f in files:
            with open(os.path.join(root, f), encoding="latin-1") as src:
                texts.append(src.read())
        for c in codes:
            if IDENT.fullmatch(c) and files and \
                    not any(re.search(r"\b%s\b" % c, t) for t in texts):
                found.append(f"{c}: named by the map in none of {', '.join(files)}")
    return found


def faults(root=SRC, name="MAP.md"):
    """One line per folder or path where the map and the tree differ."""
    with open(os.path.join(root, name), encoding="utf-8") as f:
        text = f.read()
    files = tree_files(root)
    folders = tree_folders(files)
    tops = {f.split("/")[0] for f in folders}
    listed = rooms(text)
    found = []
    for folder in sorted(folders):
        if not any(covers(r, folder) for r in listed):
            found.append(f"{folder}: a folder of the tree that the map's rooms leave out (give it a line)")
    for r in listed:
        if not any(covers(r, folder) for folder in folders):
            found.append(f"{r}: a room of the map that the tree does not have (take its line out)")
    for p in sorted(named_paths(text)):
        if p.split("/")[0] in tops and not os.path.exists(os.path.join(root, p)):
            found.append(f"{p}: named by the map, not in the tree")
    return found + unnamed_calls(root, text)


class MapDrawsTheTree(unittest.TestCase):
    def test_the_map_and_the_tree_name_the_same_rooms(self):
        self.assertEqual(faults(), [])


class DriftIsNamed(unittest.TestCase):
    """A small tree and a map that have drifted apart, both ways."""

    MAP = ("# Map\n\n## The rooms\n\n"
           "- `game/`: the module\n"
           "- `old/`: gone since\n"
           "- `fuzz/`: targets\n"
           "- `fuzz/seeds/<target>/`: seeds\n\n"
           "## Where things are\n\n"
           "| the entry | `game/main.cc` (`pc_main`, `gone_call`) |\n\n"
           "## Elsewhere\n\n"
           "- `door/`: named outside the rooms, so no room\n"
           "See `game/main.cc`, `game/gone.cc`, `fuzz/seeds/<target>/`, `game/x_<n>.cc`, "
           "`build/sim/elderon` and `sh tools/nothing.sh 60`.\n")
    FILES = ["game/main.cc", "door/caller/record.cc", "fuzz/seeds/ledger/a",
             "fuzz/seeds/ledger/deep/b", "fuzz/run.sh", "tools/x.sh", "MAP.md"]

    def test_each_difference_has_its_line(self):
        d = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, d)
        for f in self.FILES:
            os.makedirs(os.path.dirname(os.path.join(d, f)) or d, exist_ok=True)
            with open(os.path.join(d, f), "w", encoding="utf-8") as out:
                out.write(self.MAP if f == "MAP.md" else "int pc_main(void);\n")
        os.makedirs(os.path.join(d, "game", "__pycache__"))
        open(os.path.join(d, "game", "__pycache__", "x.pyc"), "w").close()
        got = faults(d)
        self.assertEqual(got, [
            "door/: a folder of the tree that the map's rooms leave out (give it a line)",
            "door/caller/: a folder of the tree that the map's rooms leave out (give it a line)",
            "tools/: a folder of the tree that the map's rooms leave out (give it a line)",
            "old/: a room of the map that the tree does not have (take its line out)",
            "game/gone.cc: named by the map, not in the tree",
            "tools/nothing.sh: named by the map, not in the tree",
            "gone_call: named by the map in none of game/main.cc",
        ])

    def test_a_pattern_room_holds_its_folder_and_all_below(self):
        self.assertTrue(covers("fuzz/seeds/<target>/", "fuzz/seeds/ledger/deep/"))
        self.assertTrue(covers("fuzz/seeds/<target>/", "fuzz/seeds/"))
        self.assertFalse(covers("fuzz/seeds/<target>/", "fuzz/"))
        self.assertFalse(covers("fuzz/", "fuzz/seeds/"))


if __name__ == "__main__":
    unittest.main()
