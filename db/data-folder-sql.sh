# Sourced by the scripts that make a data folder (db/make-data.sh,
# scripts/project-server.sh).
#
# run_sql_on_new_data WORK SQL_FILE
#   Runs SQL_FILE as root on the data folder being made in WORK (option file
#   WORK/my.cnf, socket WORK/install.sock, error log WORK/install.err) through
#   a short-lived server that listens on the socket only. Accounts and rights
#   cannot be changed while mariadb-install-db runs, so they are set this way.
#   WORK/my.cnf may also name a data folder elsewhere (the project server
#   script limits the rights of an existing folder so, at every start).
#   Returns 1 (with the server's last messages on stderr) when the server
#   cannot be opened, 2 when the statements fail, 0 otherwise; the server has
#   ended when it returns.
run_sql_on_new_data() {
    local work=$1 sql=$2 temporary tries=0 status=0
    /usr/sbin/mariadbd --defaults-file="$work/my.cnf" </dev/null >/dev/null 2>&1 &
    temporary=$!
    until mariadb --no-defaults --socket="$work/install.sock" -uroot -e 'select 1' >/dev/null 2>&1; do
        tries=$((tries + 1))
        if ! kill -0 "$temporary" 2>/dev/null || [ $tries -ge 600 ]; then
            kill -TERM "$temporary" 2>/dev/null || true
            wait "$temporary" || true
            [ -f "$work/install.err" ] && tail -n 20 "$work/install.err" >&2
            return 1
        fi
        sleep 0.1
    done
    # The statements are UTF-8 text: the client would otherwise take its
    # character set from the locale (latin1 under the POSIX one), and their
    # comparisons would mix collations.
    mariadb --no-defaults --default-character-set=utf8mb4 --socket="$work/install.sock" -uroot <"$sql" >&2 ||
        status=2
    kill -TERM "$temporary"
    wait "$temporary" || true
    return $status
}
