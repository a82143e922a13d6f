#!/usr/bin/env bash
# Sets up the machine, builds everything (the program folder, the tests and
# the benchmarks) and runs the whole test suite.
#   scripts/test.sh                 normal build in build/
#   SANITIZE=1 scripts/test.sh      AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-deps.sh

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${SANITIZE:-0}" = "1" ]; then
    build=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DSELVARIN_SANITIZE=ON)
    export ASAN_OPTIONS=detect_leaks=0
    export UBSAN_OPTIONS=print_stacktrace=1
fi

cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
