#!/bin/sh
# test.sh -- installs what is missing, builds both machines and runs every
# test: unit tests, end-to-end tests of the sim build and the DOSBox tests.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh --tests
sh tools/build.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
