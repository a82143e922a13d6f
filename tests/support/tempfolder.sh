#!/bin/sh
# Runs one test suite in a temporary folder of its own, its TMPDIR, and fails
# the suite when it leaves anything there. Qt's runtime folder
# (XDG_RUNTIME_DIR, otherwise /tmp/runtime-<user>) lies beside it, outside
# what is checked. The folder is under /tmp with a short name: the sockets of
# servers started in it need paths shorter than 108 bytes.
#   tempfolder.sh COMMAND [ARGUMENTS...]
# tmp/ is open to every user as /tmp is: some suites act as another user.
base=$(mktemp -d /tmp/selvarin-ctest.XXXXXX) || exit 1
if ! chmod 755 "$base" || ! mkdir -m 1777 "$base/tmp" || ! mkdir -m 700 "$base/runtime"; then
    rm -rf "$base"
    exit 1
fi
TMPDIR=$base/tmp XDG_RUNTIME_DIR=$base/runtime "$@"
status=$?
left=$(cd "$base/tmp" && find . -mindepth 1 -maxdepth 3 | sort | head -n 100)
if [ -n "$left" ]; then
    echo "FAIL!  : the suite left this in its temporary folder $base/tmp:"
    printf '%s\n' "$left"
    [ "$status" -ne 0 ] || status=1
fi
rm -rf "$base"
exit "$status"
