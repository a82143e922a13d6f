#!/bin/sh
# Runs a suite that starts the real program apart from everything else on the
# machine: in a network namespace of its own, with only the loopback interface
# up, so the program's fixed port 3317 is the namespace's own; and with a
# temporary folder of its own, so the single-instance lock of the program
# (kept in the temporary folder) is not shared with a copy that runs outside
# the suite. Where a new namespace cannot be made (no privilege), the command
# runs in the machine's network.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/selvarin-suite.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
export TMPDIR="$tmp"
if unshare -n true 2>/dev/null; then
    unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
else
    "$@"
fi
