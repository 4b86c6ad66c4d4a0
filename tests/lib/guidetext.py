"""guidetext -- the sysop's guide, release/ELDERON.DOC, and its numbered
sections by title."""
import os
import re

import lordvisit as lv

GUIDE = os.path.join(lv.SRC, "release", "ELDERON.DOC")


def guide():
    with open(GUIDE, encoding="utf-8") as f:
        return f.read()


def section(text, title):
    """The text of one numbered section of the guide, by its title."""
    m = re.search(r"^ \d+\. %s\n(.*?)(?=^ \d+\. [A-Z]|\Z)" % re.escape(title), text, re.M | re.S)
    return m.group(1)
