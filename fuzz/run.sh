#!/bin/sh
# run.sh -- builds the drop-file reader fuzz targets with libFuzzer, ASan and
# UBSan on the sim machine, and runs them.
#   sh fuzz/run.sh [SECONDS] [TARGET...]    (default 600 s; all targets)
# Build output and corpora go to $FUZZ_OUT (default /tmp/elderon-fuzz).
set -e
src="$(cd "$(dirname "$0")/.." && pwd)"
out="${FUZZ_OUT:-/tmp/elderon-fuzz}"
mkdir -p "$out" && out="$(cd "$out" && pwd)"    # the targets run in a folder of their own
secs="${1:-600}"
[ $# -gt 0 ] && shift
targets="${*:-pcboard callinfo dorinfo generic doorsys}"
cxx="${CXX:-clang++}"
flags="-std=c++17 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -I$src"
mkdir -p "$out/obj"

# The reader code and the machine it runs on; the program entries stay out.
objs=""
for f in "$src"/pc/sim/*.cc "$src"/door/*/*.cc "$src"/config/shared/*.cc "$src"/game/*.cc; do
  case "$f" in */pc/sim/main.cc) continue ;; esac
  o="$out/obj/$(echo "${f#$src/}" | tr / _).o"
  if [ ! -f "$o" ] || [ "$f" -nt "$o" ]; then
    $cxx $flags -c "$f" -o "$o"
  fi
  objs="$objs $o"
done

for t in $targets; do
  case "$t" in
    pcboard) kind=pcboard_sys ;;
    callinfo) kind=callinfo_bbs ;;
    dorinfo) kind=dorinfo_def ;;
    generic) kind=generic_sys ;;
    doorsys) kind=door_sys ;;
    *) echo "unknown target $t" >&2; exit 2 ;;
  esac
  $cxx $flags -fsanitize=fuzzer -DFUZZ_KIND=$kind "$src/fuzz/readers.cc" $objs -o "$out/fuzz_$t"
  mkdir -p "$out/corpus_$t"
  # seeds: our fixtures and the real files of this kind
  for s in $(find "$src/tests/fixtures/drop" "$src/tests/fixtures/real" -type f 2>/dev/null); do
    n=$(basename "$s" | tr a-z A-Z)
    case "$t:$n" in
      pcboard:PCBOARD*|callinfo:CALLINFO*|dorinfo:DORINFO*|generic:GENERIC*|doorsys:DOOR.SYS)
        cp "$s" "$out/corpus_$t/seed_$(echo "$s" | md5sum | cut -c1-8)" ;;
    esac
  done
done

[ "$secs" = 0 ] && exit 0
for t in $targets; do
  len=4200; [ "$t" = pcboard ] && len=400
  "$out/fuzz_$t" -max_total_time="$secs" -max_len=$len -timeout=10 -print_final_stats=1 \
    "$out/corpus_$t" >"$out/fuzz_$t.log" 2>&1 &
done
wait
for t in $targets; do
  echo "$t: $(grep -E 'stat::number_of_executed_units' "$out/fuzz_$t.log" | tail -1)"
  grep -E '^==.*ERROR|SUMMARY|deadly signal|crash-' "$out/fuzz_$t.log" || true
done
