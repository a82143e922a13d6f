#!/usr/bin/env bash
# Sets up the machine, builds the program folder build/dist/ (with the sample
# database on first build) and starts the program from it. It builds only
# what the program folder holds; scripts/test.sh builds the tests and the
# benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target selvarin selvarin-check

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/dist/selvarin
fi
echo "No display found: starting the program under xvfb-run." >&2
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" build/dist/selvarin
