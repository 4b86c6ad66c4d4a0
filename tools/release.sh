#!/bin/sh
# release.sh -- makes dist/ELDERON.ZIP, the archive a sysop unpacks into LORD's
# directory: ELDERON.EXE and ELDCFG.EXE from a clean build of their own, the
# guide ELDERON.DOC, the history of versions HISTORY.TXT, FILE_ID.DIZ, a
# DOSBox fragment and SHELL.COM (dosemu2's shell for one command), all under
# DOS names; and the per-call scripts for a BBS on Linux (lordnode-dosbox.sh,
# lordnode-dosemu.sh and their lordnode.py) as they stand, executable.
#
#   sh tools/release.sh                       clean build in dist/build, then the archive
#   sh tools/release.sh --images DIR [--out ZIP]
#                                             the archive from images already built in DIR
#
# The version comes from release/version.h alone; the texts are kept in UTF-8
# with LF in release/ and go into the archive as CP437 with CR LF.
set -e
here=$(pwd)                     # DIR and ZIP are named from where the script was started
cd "$(dirname "$0")/.."
top=$(pwd)
images=""
out="$top/dist/ELDERON.ZIP"
usage() {
  echo "usage: sh tools/release.sh [--images DIR] [--out ZIP]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --images) [ $# -ge 2 ] || usage; images=$(cd "$here" && cd "$2" && pwd); shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    *) usage ;;
  esac
done
case "$out" in /*) ;; *) out="$here/$out" ;; esac

sh tools/deps.sh --release
version=$(sed -n 's/^#define ELDERON_VERSION "\([^"]*\)"$/\1/p' release/version.h)
if [ -z "$version" ]; then
  echo "release.sh: no ELDERON_VERSION in release/version.h" >&2
  exit 1
fi

if [ -z "$images" ]; then
  rm -rf dist/build
  cmake -S . -B dist/build -G Ninja -DELDERON_TESTS=OFF >/dev/null
  cmake --build dist/build --target dos_elderon dos_eldcfg dos_tool_shell
  images="$top/dist/build/dos"
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/elderon-release-XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$images/ELDERON.EXE" "$images/ELDCFG.EXE" "$images/tools/SHELL.COM" "$stage/"
scripts="lordnode-dosbox.sh lordnode-dosemu.sh lordnode.py"
for f in $scripts; do
  cp "release/$f" "$stage/"
  chmod 755 "$stage/$f"
done

# A text of release/ as the archive holds it: the version put in, CP437, CR LF.
dos_text() {
  sed "s/@VERSION@/$version/g" "release/$1" | iconv -f UTF-8 -t CP437 | sed 's/$/\r/' >"$stage/$1"
}
dos_text FILE_ID.DIZ
dos_text ELDERON.DOC
dos_text DOSBOX.CNF
dos_text HISTORY.TXT

# What file areas and an 80-column screen take: refuse to pack anything else.
# A CP437 character is one byte and one column: the width is counted in
# bytes, in the C locale, whatever the user's locale makes of them.
too_wide() {    # file, columns: prints the first line wider than that
  tr -d '\r' <"$stage/$1" | LC_ALL=C awk -v max="$2" -v f="$1" \
    'length($0) > max { print f ": line " NR " is " length($0) " columns wide"; exit }'
}
bad=$(too_wide FILE_ID.DIZ 45; too_wide ELDERON.DOC 79; too_wide DOSBOX.CNF 79; too_wide HISTORY.TXT 79)
if [ "$(wc -l <"$stage/FILE_ID.DIZ")" -gt 10 ]; then
  bad="$bad FILE_ID.DIZ: more than 10 lines"
fi
if [ -n "$bad" ]; then
  echo "release.sh: $bad" >&2
  exit 1
fi

# Every file dated by the last commit, so the same sources give the same archive.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
touch -d "@$stamp" "$stage"/*
mkdir -p "$(dirname "$out")"
rm -f "$out.new"
(cd "$stage" && TZ=UTC0 zip -q -X -k -D "$out.new" \
  FILE_ID.DIZ ELDERON.DOC HISTORY.TXT ELDERON.EXE ELDCFG.EXE DOSBOX.CNF SHELL.COM &&
  TZ=UTC0 zip -q -X -D "$out.new" $scripts)
printf 'ELDERON %s - the Elderon, an add-on module for LORD' "$version" | zip -q -z "$out.new"
mv "$out.new" "$out"
echo "release.sh: $out (ELDERON $version)"
