#!/bin/sh
# run.sh -- builds the fuzz targets (clang++, libFuzzer, ASan, UBSan) into
# build-fuzz/ and runs them, at most FUZZ_JOBS (default 4) at a time.
#   sh fuzz/run.sh [SECONDS] [TARGET...]    (default 600 s; all targets; 0: build only)
# Each target starts from its seeds in fuzz/seeds/<target> and keeps what it
# finds in $FUZZ_OUT/<target> (default build-fuzz/corpus); a crash is kept as
# $FUZZ_OUT/crash-<target>-*, and each run's log as $FUZZ_OUT/<target>.log.
set -e
cd "$(dirname "$0")/.."
src="$(pwd)"
bld="${FUZZ_BUILD:-$src/build-fuzz}"
out="${FUZZ_OUT:-$bld/corpus}"
secs="${1:-600}"
[ $# -gt 0 ] && shift
all="pcboard callinfo dorinfo generic doorsys door32 chain info modcfg ledger eldcfg modlist mail roster hostlist news"
targets="${*:-$all}"
jobs="${FUZZ_JOBS:-4}"

[ -f "$bld/CMakeCache.txt" ] || cmake -S . -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DELDERON_FUZZ=ON -DELDERON_DOS=OFF -DELDERON_TESTS=OFF >/dev/null
set --
for t in $targets; do set -- "$@" "fuzz_$t"; done
cmake --build "$bld" -j "$(nproc)" --target "$@" >/dev/null
[ "$secs" = 0 ] && exit 0
mkdir -p "$out"

run() {
  mkdir -p "$out/$1"
  "$bld/fuzz/fuzz_$1" -max_total_time="$secs" -timeout=10 -max_len=4200 -print_final_stats=1 \
    -artifact_prefix="$out/crash-$1-" "$out/$1" "$src/fuzz/seeds/$1" >"$out/$1.log" 2>&1 || true
}

running=0
for t in $targets; do
  run "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then   # in batches: sh has no wait for one child
    wait
    running=0
  fi
done
wait

failed=0
for t in $targets; do
  log="$out/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1)
  corp=$(ls "$out/$t" | wc -l)
  echo "$t: ${execs:-?} executions, ${cov:-cov: ?}, ${ft:-ft: ?}, corpus $corp"
  if grep -qE '^==[0-9]+==ERROR|runtime error|fuzz check failed|deadly signal' "$log"; then
    grep -E '^==[0-9]+==ERROR|runtime error|fuzz check failed|SUMMARY' "$log" | head -5
    failed=1
  fi
done
exit $failed
