#!/usr/bin/env bash
# Creates the server's data folder with the database adverse_l (schema and
# sample data) inside a program folder.
#
#   make-data.sh PROGRAM_FOLDER            creates PROGRAM_FOLDER/data only when it is missing
#   make-data.sh --recreate PROGRAM_FOLDER replaces it with a fresh sample database; the old
#                                          folder is kept beside it as data.old-<time>
#
# An existing data folder may hold the user's own rows (queued feedback, rows
# pulled by synchronisation), so it is never replaced without --recreate.
set -euo pipefail

# The data folder holds the user's own rows (queued feedback among them): it
# is made for the user alone, folders 700 and files 600, as the program's
# server launcher keeps it.
umask 077
export UMASK=0600 UMASK_DIR=0700

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=data-folder-sql.sh
. "$here/data-folder-sql.sh"
recreate=0
if [ "${1:-}" = "--recreate" ]; then
    recreate=1
    shift
fi
dist=${1:?usage: make-data.sh [--recreate] PROGRAM_FOLDER}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

if [ -d "$dist/data" ] && [ $recreate -eq 0 ]; then
    exit 0
fi

# The pid of the server running on the data folder, if one does: its pid
# file names a live server process, or a server started by the program
# folder's launcher holds the folder's lock.
running_server() {
    local data=$1 pid cwd
    pid=$(head -n 1 "$data/mysqld.pid" 2>/dev/null | tr -cd 0-9)
    if [ -n "$pid" ] && [ -d "/proc/$pid" ] &&
        grep -qsx 'mariadbd\|mysqld' "/proc/$pid/comm" &&
        ! grep -qs '^State:[[:space:]]*Z' "/proc/$pid/status"; then
        # A server of another folder that took over a stale pid's number
        # does not count; another user's server does not show its folder.
        cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || cwd=
        if [ -z "$cwd" ] || [ "$cwd" = "$(readlink -f "$data")" ]; then
            echo "$pid"
            return 0
        fi
    fi
    if [ -f "$data/mysqld-max.lock" ] && ! flock -n "$data/mysqld-max.lock" true 2>/dev/null; then
        echo "?"
        return 0
    fi
    return 1
}

# Moving the data folder away under a running server would let it go on
# writing into the moved folder.
if [ -d "$dist/data" ] && pid=$(running_server "$dist/data"); then
    echo "make-data.sh: the database server of $dist is running (process $pid)." >&2
    echo "End the program (or stop the server) first; the data folder was left unchanged." >&2
    exit 1
fi

# mariadb-install-db cannot handle blanks in paths: build under a plain
# temporary folder, then move the result into place.
work=$(mktemp -d /tmp/selvarin-data.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A private tmpdir: installers running side by side in one shared /tmp now
# and then trip over each other's temporary tables.
mkdir "$work/tmp"
cat > "$work/my.cnf" <<CNF
[mysqld]
user=$(id -un)
datadir=$work/data
tmpdir=$work/tmp
socket=$work/install.sock
skip-networking
lc-messages-dir=/usr/share/mysql
character-set-server=cp1251
collation-server=cp1251_general_ci
innodb_log_file_size=16M
innodb_buffer_pool_size=32M
log-error=$work/install.err
CNF
cat "$here/schema.sql" > "$work/load.sql"
printf '\nUSE `adverse_l`;\n' >> "$work/load.sql"
cat "$here/sample-data.sql" >> "$work/load.sql"

mariadb-install-db --defaults-file="$work/my.cnf" --basedir=/usr --user="$(id -un)" \
    --auth-root-authentication-method=normal --skip-test-db \
    --extra-file="$work/load.sql" > "$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    exit 1
}
# The installer may report success after a failure: check what it left.
if [ ! -d "$work/data/mysql" ] || [ ! -f "$work/data/adverse_l/vzaumod.frm" ]; then
    echo "make-data.sh: creating the data folder failed" >&2
    cat "$work/install.log" >&2
    [ -f "$work/install.err" ] && cat "$work/install.err" >&2
    exit 1
fi

# Limit root's rights (root-rights.sql) before the folder is put in place.
limited=0
run_sql_on_new_data "$work" "$here/root-rights.sql" || limited=$?
case $limited in
1) echo "make-data.sh: the new data folder could not be opened to set root's rights" >&2; exit 1 ;;
2) echo "make-data.sh: setting root's rights failed" >&2; exit 1 ;;
esac

if [ -d "$dist/data" ]; then
    mv "$dist/data" "$dist/data.old-$(date +%Y%m%d-%H%M%S)"
fi
rm -f "$work/data/install.err"
chmod -R go-rwx "$work/data"
mv "$work/data" "$dist/data.new.$$"
mv "$dist/data.new.$$" "$dist/data"
echo "Created $dist/data"
