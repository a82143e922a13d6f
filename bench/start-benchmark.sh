#!/usr/bin/env bash
# Runs bench_start where it can put windows on a screen without disturbing
# anything else: in a network namespace of its own (needs root, or unshare's
# user namespaces; the program's server uses no network, so this only keeps
# the benchmark apart from the machine) with an Xvfb of its own (display :66
# unless SELVARIN_BENCH_DISPLAY says otherwise) and the US and Russian
# keyboard layouts.
#
#   bench/start-benchmark.sh build-bench/bench/bench_start [--runs N] [--work FOLDER] [ROWS ...]
set -euo pipefail
bench=$(readlink -f "${1:?usage: start-benchmark.sh BENCH_START [ARGS ...]}")
shift
display=${SELVARIN_BENCH_DISPLAY:-66}
exec unshare -n bash -c '
    set -euo pipefail
    ip link set lo up
    Xvfb ":$1" -screen 0 1280x1024x24 -noreset >/dev/null 2>&1 &
    xvfb=$!
    trap "kill $xvfb 2>/dev/null || true" EXIT
    export DISPLAY=":$1"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    setxkbmap -layout us,ru
    bench=$2
    shift 2
    "$bench" "$@"
' start-benchmark "$display" "$bench" "$@"
