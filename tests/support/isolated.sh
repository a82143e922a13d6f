#!/bin/sh
# Runs a suite that meets port 3317 (the port older builds of the program
# used, where a suite puts a server of another user) in a network namespace of
# its own, with only the loopback interface up, so the port is the
# namespace's own and no server of the machine (or of another run) is met
# there. Where a new namespace cannot be made (no privilege), the command runs
# in the machine's network.
if unshare -n true 2>/dev/null; then
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
