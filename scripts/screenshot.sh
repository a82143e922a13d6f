#!/usr/bin/env bash
# Takes docs/images/main-window.png, the picture in README.md: the main window
# of the real program after a calculation of four medicines. Run it again
# whenever the window changes, and commit the picture.
#
#   scripts/screenshot.sh [BUILD_FOLDER]     default build/; builds the program folder first
#
# The program runs from a copy of the program folder with a fresh sample
# database (build/dist/ is left as it is), under an Xvfb of its own, with a
# runtime folder of its own (its server's socket and its single-instance
# guard lie there), in a network namespace of its own where one can be made
# (root).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
out=$root/docs/images/main-window.png

die() {
    echo "screenshot.sh: $*" >&2
    exit 1
}

for tool in Xvfb xdotool import xdpyinfo; do
    command -v "$tool" > /dev/null || die "$tool is missing: run scripts/setup-deps.sh"
done
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target selvarin

work=$(mktemp -d /tmp/selvarin-shot.XXXXXX)
trap 'rm -rf "$work"' EXIT
program=$work/program
mkdir "$program"
dist=$build/dist
cp -a "$dist/selvarin" "$dist/my.cnf" "$dist/mysqld-max" "$dist/mysqladmin" "$dist/share" "$program/"
db/make-data.sh "$program" > /dev/null

# The part that runs the program: in a namespace of its own when it can.
cat > "$work/take.sh" << 'TAKE'
set -euo pipefail
program=$1 out=$2 work=$3
if [ "${4:-}" = isolated ]; then
    ip link set lo up
fi

exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb=$!
pid=
# Ends the program if it still runs, and its server with it: the server
# would outlive the program and the folder it runs from.
finish() {
    if [ -n "$pid" ] && kill "$pid" 2> /dev/null; then
        wait "$pid" 2> /dev/null || true
        "$program/mysqladmin" shutdown || true
    fi
    local server
    server=$(tr -cd 0-9 < "$program/data/mysqld.pid" 2> /dev/null) || true
    if [ -n "$server" ]; then
        for _ in $(seq 200); do
            kill -0 "$server" 2> /dev/null || break
            sleep 0.1
        done
        kill -9 "$server" 2> /dev/null || true
    fi
    kill "$xvfb" 2> /dev/null || true
}
trap finish EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
for _ in $(seq 100); do
    xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done

# Window names are UTF-8 whatever the locale: xdotool matches and prints
# them in the locale's encoding.
xdotool() { LC_ALL=C.UTF-8 command xdotool "$@"; }

# A window of the program whose name matches, or nothing after 30 s.
wait_window() {
    local id
    for _ in $(seq 300); do
        id=$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2> /dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# A runtime folder of its own: a copy of the program the user runs meanwhile
# does not count as this one's running copy. The server's socket lies there
# too.
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime "$program/selvarin" > "$work/program.log" 2>&1 &
pid=$!
first=$(wait_window '^(Selvarin \(ver|История изменений$)') || {
    cat "$work/program.log" >&2
    echo "screenshot.sh: the program showed no window" >&2
    exit 1
}
# The sample's unread news come first: Esc closes the change history.
if [ "$(xdotool getwindowname "$first")" = "История изменений" ]; then
    xdotool mousemove --window "$first" 20 20 key Escape
fi
main=$(wait_window '^Selvarin \(ver') || {
    echo "screenshot.sh: the main window did not come" >&2
    exit 1
}
# Keys go to the window under the pointer (no window manager): it rests on
# an empty spot of the main window, where it shows no hint.
xdotool mousemove --window "$main" 236 150
sleep 0.5

# The search box has the focus and takes the keys as the Russian layout
# would: the Latin keys of the letters type the names, and the box completes
# them. Tab leads to "Добавить в список  ", which adds the name, empties the
# box and gives it the focus again.
for keys in dfhafhby fwtnbkcfkbw rkfhbnhjvbw cbvdfcnfnby; do
    xdotool type --delay 60 "$keys"
    sleep 0.5
    xdotool key Tab space
    sleep 0.3
done
# "Произвести расчет" is the fourth control after the search box.
xdotool key Tab Tab Tab Tab space
sleep 1
import -window "$main" "$out"
xdotool key Tab space # "Выход"
for _ in $(seq 200); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
TAKE

mkdir -p "$(dirname "$out")"
if [ "$(id -u)" -eq 0 ] && unshare -n true 2> /dev/null; then
    unshare -n bash "$work/take.sh" "$program" "$out" "$work" isolated
else
    bash "$work/take.sh" "$program" "$out" "$work"
fi
echo "Wrote $out"
