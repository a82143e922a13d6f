#!/usr/bin/env bash
# Runs a local MariaDB server that plays the project's server, so that the
# feedback send and the synchronisation can be tried on one machine.
#
#   project-server.sh start    creates the server's folder on first use, starts the server and
#                              waits until it accepts the program's account
#   project-server.sh stop     shuts the server down and waits until it has gone
#   project-server.sh status   says whether it runs, on which port and in which folder
#
# Settings (environment):
#   SELVARIN_PROJECT_PORT   TCP port on 127.0.0.1 (default 3318; never 3317, the program's own)
#   SELVARIN_PROJECT_DIR    the server's folder (default ~/.local/share/selvarin-project-server)
#
# The folder is made from server/schema.sql, db/sample-data.sql, server/demo-data.sql and
# server/grants.sql. To start again from the demo content: stop, delete the folder, start.
#
# root is admitted without password from this machine, so every start first
# limits what the accounts may do (server/root-rights.sql: root may use
# kestrum_adverse and nothing else, no account holds the FILE right; then
# server/grants.sql: the program's account holds its own rights and no
# other), and the option file holds SELECT ... INTO OUTFILE, LOAD_FILE() and
# LOAD DATA to the folder's files/, has no client's own files loaded and puts
# no table outside the data folder.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../db/data-folder-sql.sh
. "$here/db/data-folder-sql.sh"
port=${SELVARIN_PROJECT_PORT:-3318}
folder=${SELVARIN_PROJECT_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/selvarin-project-server}
database=kestrum_adverse
account=kestrum_quellmar
password=8094

die() {
    echo "project-server: $*" >&2
    exit 1
}

case "$port" in
'' | *[!0-9]*) die "SELVARIN_PROJECT_PORT must be a port number, not '$port'" ;;
esac
[ "$port" -ge 1 ] && [ "$port" -le 65535 ] || die "SELVARIN_PROJECT_PORT must lie between 1 and 65535"
[ "$port" -ne 3317 ] || die "port 3317 belongs to the program's own server; choose another SELVARIN_PROJECT_PORT"
case "$folder" in
/*) ;;
*) folder="$(pwd)/$folder" ;;
esac
# Any other character goes into the option file quoted (option_value). A line
# break is refused: this script finds its server again by the server's
# command line, read one argument a line.
case "$folder" in
*$'\n'* | *$'\r'*)
    die "the folder's path holds a line break; choose another SELVARIN_PROJECT_DIR" ;;
esac

cnf="$folder/my.cnf"
pidfile="$folder/mariadbd.pid"
log="$folder/mariadbd.err"
user=$(id -un)

# The pid of the running server of this folder, or nothing.
running_pid() {
    [ -f "$pidfile" ] || return 0
    local pid
    pid=$(tr -dc '0-9' < "$pidfile")
    [ -n "$pid" ] || return 0
    # Only a mariadbd started on this folder's option file counts.
    if [ -r "/proc/$pid/cmdline" ] && tr '\0' '\n' < "/proc/$pid/cmdline" | grep -qxF -- "--defaults-file=$cnf"; then
        echo "$pid"
    fi
}

# The port the running server listens on, as its option file says.
configured_port() {
    sed -n 's/^port=//p' "$cnf" 2>/dev/null | head -n 1
}

# A value for the option file. In double quotes a # is no comment and blanks
# at either end stay; inside them \ and " are escaped.
option_value() {
    local value=${1//\\/\\\\}
    value=${value//\"/\\\"}
    printf '"%s"' "$value"
}

port_answers() {
    (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null
}

# UTF-8 whatever the locale (the client takes latin1 from the POSIX one).
client() {
    mariadb --no-defaults --default-character-set=utf8mb4 --protocol=tcp -h127.0.0.1 -P"$1" "${@:2}"
}

# Writes the option file. The socket has to stay below the 108-byte limit of
# socket paths (bytes, not letters: a Cyrillic letter takes two); the clients
# use TCP anyway.
write_options() {
    local socket="$folder/mariadbd.sock"
    if [ "$(printf '%s' "$socket" | wc -c)" -ge 100 ]; then
        socket="/tmp/selvarin-project-$port.sock"
    fi
    cat > "$cnf.new" << CNF
# Option file of the local stand-in for the project's server (scripts/project-server.sh).
[mysqld]
user=$(option_value "$user")
datadir=$(option_value "$folder/data")
tmpdir=$(option_value "$folder/tmp")
socket=$(option_value "$socket")
pid-file=$(option_value "$pidfile")
log-error=$(option_value "$log")
port=$port
bind-address=127.0.0.1
skip-name-resolve
lc-messages-dir=/usr/share/mysql
character-set-server=cp1251
collation-server=cp1251_general_ci
sql_mode=STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION
innodb_log_file_size=16M
innodb_buffer_pool_size=32M
performance_schema=OFF
secure_file_priv=$(option_value "$folder/files")
local_infile=0
symbolic-links=0
CNF
    mv "$cnf.new" "$cnf"
}

# Brings the accounts of the data folder to server/root-rights.sql and the
# program's account to server/grants.sql, before the server listens on its
# port: through a short-lived server that loads no grant tables and listens
# only on a socket in a private temporary folder.
limit_rights() {
    local work status=0
    work=$(mktemp -d /tmp/selvarin-project-rights.XXXXXX)
    mkdir "$work/tmp"
    cat > "$work/my.cnf" << CNF
[mysqld]
user=$(option_value "$user")
datadir=$(option_value "$folder/data")
tmpdir=$work/tmp
socket=$work/install.sock
skip-networking
skip-grant-tables
lc-messages-dir=/usr/share/mysql
character-set-server=cp1251
collation-server=cp1251_general_ci
innodb_log_file_size=16M
innodb_buffer_pool_size=32M
performance_schema=OFF
log-error=$work/install.err
CNF
    cat "$here/server/root-rights.sql" "$here/server/grants.sql" > "$work/rights.sql"
    run_sql_on_new_data "$work" "$work/rights.sql" || status=$?
    rm -rf "$work"
    case $status in
    0) ;;
    1) die "the database in $folder/data could not be opened to limit the accounts' rights; the server was not started" ;;
    *) die "limiting the accounts' rights in $folder/data failed; the server was not started" ;;
    esac
}

# Makes the data folder with the demo content. mariadb-install-db cannot
# handle blanks in paths and may report success after a failure: build under a
# plain temporary folder, check what it left, then move it into place.
create_data() {
    echo "Creating the project server's database in $folder/data ..."
    local work
    work=$(mktemp -d /tmp/selvarin-project.XXXXXX)
    mkdir "$work/tmp"
    cat > "$work/my.cnf" << CNF
[mysqld]
user=$user
datadir=$work/data
tmpdir=$work/tmp
socket=$work/install.sock
skip-networking
lc-messages-dir=/usr/share/mysql
character-set-server=cp1251
collation-server=cp1251_general_ci
sql_mode=STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION
innodb_log_file_size=16M
innodb_buffer_pool_size=32M
log-error=$work/install.err
CNF
    {
        cat "$here/server/schema.sql"
        printf '\nUSE `%s`;\n' "$database"
        cat "$here/db/sample-data.sql"
        printf '\nUSE `%s`;\n' "$database"
        cat "$here/server/demo-data.sql"
    } > "$work/load.sql"
    if ! mariadb-install-db --defaults-file="$work/my.cnf" --basedir=/usr --user="$user" \
        --auth-root-authentication-method=normal --skip-test-db \
        --extra-file="$work/load.sql" > "$work/install.log" 2>&1 ||
        [ ! -d "$work/data/mysql" ] || [ ! -f "$work/data/$database/mail.frm" ] ||
        grep -q '^ERROR' "$work/install.log" "$work/install.err" 2> /dev/null; then
        cat "$work/install.log" >&2
        [ -f "$work/install.err" ] && tail -n 20 "$work/install.err" >&2
        rm -rf "$work"
        die "creating the database failed"
    fi
    # The program's account gets its rights once the installer has run.
    local granted=0
    run_sql_on_new_data "$work" "$here/server/grants.sql" || granted=$?
    if [ $granted -ne 0 ]; then
        rm -rf "$work"
        [ $granted -eq 1 ] && die "the new database could not be opened to set up the account $account"
        die "setting up the account $account failed"
    fi

    rm -f "$work/data/install.err"
    mkdir -p "$folder/tmp"
    mv "$work/data" "$folder/data.new.$$"
    mv "$folder/data.new.$$" "$folder/data"
    rm -rf "$work"
}

start() {
    local pid
    pid=$(running_pid)
    if [ -n "$pid" ]; then
        echo "The project server already runs (pid $pid) on 127.0.0.1:$(configured_port), folder $folder."
        return 0
    fi
    command -v mariadbd > /dev/null || [ -x /usr/sbin/mariadbd ] ||
        die "mariadbd is missing: run scripts/setup-deps.sh (package mariadb-server-core)"
    command -v mariadb > /dev/null || die "the mariadb client is missing: run scripts/setup-deps.sh"
    if port_answers "$port"; then
        die "something else already listens on 127.0.0.1:$port; choose another SELVARIN_PROJECT_PORT"
    fi

    mkdir -p "$folder" || die "cannot create $folder"
    if [ ! -d "$folder/data/mysql" ]; then
        [ ! -e "$folder/data" ] || die "$folder/data exists but holds no database; remove it and start again"
        create_data
    fi
    mkdir -p "$folder/tmp" "$folder/files"
    chmod 700 "$folder/files"
    limit_rights
    write_options
    : > "$log"

    # Detached: the server outlives this script and keeps running in the
    # background; its messages go to the log file.
    setsid /usr/sbin/mariadbd --defaults-file="$cnf" < /dev/null > /dev/null 2>&1 &
    local launched=$!

    echo -n "Starting the project server on 127.0.0.1:$port "
    local tries=0
    until client "$port" -u"$account" -p"$password" "$database" -e 'select 1' > /dev/null 2>&1; do
        if ! kill -0 "$launched" 2> /dev/null; then
            echo
            tail -n 20 "$log" >&2
            die "the server stopped during its start (log: $log)"
        fi
        tries=$((tries + 1))
        if [ $tries -ge 600 ]; then
            echo
            tail -n 20 "$log" >&2
            die "the server did not accept $account within 60 s (log: $log); it is left running, pid $launched"
        fi
        [ $((tries % 10)) -ne 0 ] || echo -n "."
        sleep 0.1
    done
    echo " ready."
    status
}

stop() {
    local pid
    pid=$(running_pid)
    if [ -z "$pid" ]; then
        echo "The project server does not run (folder $folder)."
        return 0
    fi
    echo -n "Stopping the project server (pid $pid) "
    kill -TERM "$pid"
    local tries=0
    while kill -0 "$pid" 2> /dev/null; do
        tries=$((tries + 1))
        if [ $tries -ge 1200 ]; then
            echo
            die "the server (pid $pid) has not ended after 120 s; see $log"
        fi
        [ $((tries % 10)) -ne 0 ] || echo -n "."
        sleep 0.1
    done
    echo " stopped."
}

status() {
    local pid
    pid=$(running_pid)
    if [ -n "$pid" ]; then
        local p
        p=$(configured_port)
        echo "The project server runs (pid $pid) on 127.0.0.1:$p, folder $folder."
        echo "  database $database, account $account, password $password"
        echo "  try: mariadb -h127.0.0.1 -P$p --protocol=tcp -u$account -p$password $database"
    elif [ -d "$folder/data" ]; then
        echo "The project server does not run; its folder is $folder."
        return 3
    else
        echo "The project server does not run and has not been created yet (folder $folder)."
        return 3
    fi
}

case "${1:-}" in
start) start ;;
stop) stop ;;
status) status ;;
*)
    echo "usage: $(basename "$0") start|stop|status" >&2
    exit 2
    ;;
esac
