#!/bin/sh
# Runs a command in a network namespace of its own, with only the loopback
# interface up, so the program's fixed port 3317 is the namespace's own and
# no server of the machine (or of another run) is met there. Where a new
# namespace cannot be made (no privilege), the command runs as it is.
if unshare -n true 2>/dev/null; then
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
