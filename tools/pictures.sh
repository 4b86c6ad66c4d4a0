#!/bin/sh
# pictures.sh -- draws the README's pictures, release/pictures/sysop.png and
# caller.png, from a remote visit on the sim machine (see tools/pictures.py).
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh --pictures
sh tools/build.sh
# pyte comes from Debian's python3-pyte, for the system's own python3.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" tools/pictures.py build
