#!/bin/sh
# build.sh -- configures and builds both machines into build/.
set -e
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja "$@"
cmake --build build -j "$(nproc)"
