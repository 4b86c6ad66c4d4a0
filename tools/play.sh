#!/bin/sh
# play.sh -- builds the sim machine and plays a local visit in a small LORD
# directory.  At a terminal you play it yourself; without one a short scripted
# visit is played and its final screen and LORD's files are shown.
#
#   sh tools/play.sh --bbs PORT    the BBS in a box: telnet localhost PORT
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
if [ "$1" = "--bbs" ]; then
  sh tools/deps.sh
  sh tools/build.sh
  exec python3 tools/bbs.py --port "${2:-2323}"
fi
sh tools/deps.sh
sh tools/build.sh
lord=$(mktemp -d "${TMPDIR:-/tmp}/lord-XXXXXX")
cp tests/fixtures/lord/local/DOOR.SYS tests/fixtures/lord/local/INFO.1 \
   tests/fixtures/lord/local/ELDERON.CFG "$lord"
cd "$lord"
echo "LORD directory: $lord"
if [ -t 0 ] && [ -t 1 ]; then
  exec "$top/build/sim/elderon" DOOR.SYS 1
fi

# Climb, ask about Wisdom, and a key for each pause.
status=0
printf 'CW   ' | PC_SCREEN="$lord/screen.dump" timeout 120 "$top/build/sim/elderon" DOOR.SYS 1 \
  >"$lord/stdout.txt" || status=$?
echo "ELDERON ended with exit code $status"
echo "---- the local screen at the end ----"
head -n 25 "$lord/screen.dump" | tr -d '\r'
for f in MAIL1.DAT LOGNOW.TXT; do
  if [ -f "$f" ]; then
    echo "---- $f ----"
    tr -d '\r' <"$f"
  fi
done
if [ -f ELDERON.DAT ]; then
  echo "---- ELDERON.DAT ----"
  od -A d -c ELDERON.DAT
fi
exit $status
