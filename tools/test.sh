#!/bin/sh
# test.sh -- installs what is missing, builds both machines and runs every
# test: unit tests, end-to-end tests of the sim build, the DOSBox tests and
# the dosemu2 tests (dosemu2 built once per machine from
# ../shared/vendor/dosemu2, see tools/dosemu2.sh); then every fuzz target for a few seconds
# (build-fuzz/), so none can rot.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh --tests
sh tools/dosemu2.sh
sh tools/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
sh fuzz/run.sh 0
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" "$@"
