#!/bin/sh
# play.sh -- builds the sim program and plays a visit in a fresh LORD directory.
#
#   sh tools/play.sh                 a local visit at this terminal; without a
#                                    terminal, a short scripted visit
#   sh tools/play.sh --telnet PORT   the visit of the first telnet caller on
#                                    PORT (loopback only), watched here
#   sh tools/play.sh --bbs PORT      the BBS in a box: telnet localhost PORT
#     [--drop door.sys|dorinfo|door32|chain] [--node native|dosbox|dosemu]
#                                    the node's drop file and machine (tools/bbs.py)
#   --keep                           keeps the LORD directory at the end
#
# At the end it names the LORD directory, shows the files a visit wrote and
# removes the directory again, unless --keep keeps it.
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
elderon="$top/build/sim/elderon"

usage() {
  sed -n '2,12s/^# \{0,1\}//p' "$top/tools/play.sh"  # $0 may be relative to where we came from
}

port_number() {
  case "$1" in
    ''|*[!0-9]*) return 1 ;;
  esac
  [ "$1" -ge 1 ] && [ "$1" -le 65535 ]
}

mode=local
keep=0
bbs_args=""
while [ $# -gt 0 ]; do
  case "$1" in
    --telnet)
      port_number "${2:-}" || { echo "play.sh: --telnet needs a port number (1-65535)" >&2; exit 2; }
      mode=telnet port=$2
      shift 2 ;;
    --bbs)
      port_number "${2:-}" || { echo "play.sh: --bbs needs a port number (1-65535)" >&2; exit 2; }
      mode=bbs port=$2
      shift 2 ;;
    --drop|--node)
      [ -n "${2:-}" ] || { echo "play.sh: $1 needs a value (see --help)" >&2; exit 2; }
      bbs_args="$bbs_args $1 $2"
      [ "$1" = --node ] && node=$2
      shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

# Only what the visit needs: the sim programs (the tests build the rest).
case $mode in
  local) sh tools/deps.sh; targets=elderon ;;
  telnet) sh tools/deps.sh --telnet; targets=elderon ;;
  bbs) sh tools/deps.sh --telnet; targets="elderon lordhost" ;;
esac
if [ -n "$bbs_args" ] && [ $mode != bbs ]; then
  echo "play.sh: --drop and --node go with --bbs" >&2
  exit 2
fi
case "${node:-}" in     # an emulator node runs the DOS programs
  dosbox) sh tools/deps.sh --tests; targets="$targets dos_elderon dos_lordhost dos_tool_shell" ;;
  dosemu) sh tools/dosemu2.sh; targets="$targets dos_elderon dos_lordhost dos_tool_shell" ;;
esac
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target $targets

lord=$(mktemp -d "${TMPDIR:-/tmp}/lord-XXXXXX")
finish() {
  if [ $keep = 1 ]; then
    echo "The LORD directory is kept: $lord"
  else
    cd /
    rm -rf "$lord"
    echo "The LORD directory $lord is removed again (--keep keeps it)."
  fi
}
trap finish EXIT
trap 'exit 130' INT TERM
if [ $mode = bbs ]; then
  # shellcheck disable=SC2086  # the words of --drop and --node, checked by bbs.py
  python3 tools/bbs.py --port "$port" --lord "$lord" $bbs_args
  exit 0
fi
fixture=tests/fixtures/lord/local
cp "$fixture/INFO.1" "$fixture/ELDERON.CFG" "$lord"
cd "$lord"
echo "LORD directory: $lord"

# DOOR.SYS of the fixture is a local call (COM0:); a caller on COM1 at
# 38400 bit/s needs line 1 and the two speeds (lines 2 and 5) changed.
doorsys_for_com1() {
  awk 'NR == 1 { print "COM1:\r"; next }
       NR == 2 || NR == 5 { print "38400\r"; next }
       { print }' "$top/$fixture/DOOR.SYS" >DOOR.SYS
}

# What the visit left in the LORD directory.
report() {
  case $1 in
    3) echo "ELDERON did not start: the machine could not be set up as asked (exit code 3)" ;;
    *) echo "ELDERON ended with exit code $1" ;;
  esac
  echo "LORD directory: $lord"
  written=$(find . -maxdepth 1 -type f -newer .started ! -name '*.dump' ! -name 'stdout.txt' | sort)
  if [ -z "$written" ]; then
    echo "The visit wrote no files."
    return
  fi
  for f in $written; do
    f=${f#./}
    echo "---- $f ----"
    case "$f" in
      ELDERON.DAT) od -A d -c "$f" ;;       # the ledger's binary records
      *) tr -d '\r' <"$f" ;;
    esac
  done
}

case $mode in
  telnet) doorsys_for_com1 ;;
  local) cp "$top/$fixture/DOOR.SYS" . ;;
esac
: >.started

status=0
case $mode in
  telnet)
    echo "Call it from another terminal: telnet 127.0.0.1 $port"
    PC_COM1=telnet:listen:$port PC_COM1_BPS=38400 "$elderon" DOOR.SYS 1 || status=$?
    ;;
  local)
    if [ -t 0 ] && [ -t 1 ]; then
      "$elderon" DOOR.SYS 1 || status=$?
    else
      # Climb, ask about Wisdom, and a key for each pause.
      printf 'CW   ' | PC_SCREEN="$lord/screen.dump" timeout 120 "$elderon" DOOR.SYS 1 \
        >"$lord/stdout.txt" || status=$?
      echo "---- the local screen at the end ----"
      head -n 25 "$lord/screen.dump" | tr -d '\r'
    fi
    ;;
esac
report $status
exit $status
