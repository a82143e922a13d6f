#!/usr/bin/env bash
# Adds Selvarin to the current user's application menu, pointing at a program
# folder, or takes it out again.
#
#   install-desktop.sh [PROGRAM_FOLDER]              install (default: the folder of this script)
#   install-desktop.sh --uninstall [PROGRAM_FOLDER]  remove the menu entry and the icons
#
# Writes $XDG_DATA_HOME/applications/selvarin.desktop (XDG_DATA_HOME is
# ~/.local/share unless set) with the program's absolute path, and the icons
# into $XDG_DATA_HOME/icons/hicolor/<size>/apps/. Run it again after moving
# the program folder.
set -euo pipefail

sizes=(16 32 48 64 128 256)
uninstall=0
if [ "${1:-}" = "--uninstall" ]; then
    uninstall=1
    shift
fi
if [ $# -gt 1 ] || [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
    echo "usage: install-desktop.sh [--uninstall] [PROGRAM_FOLDER]" >&2
    exit 2
fi

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
entry="$data_home/applications/selvarin.desktop"
icons="$data_home/icons/hicolor"

refresh_caches() {
    if command -v gtk-update-icon-cache > /dev/null && [ -d "$icons" ]; then
        gtk-update-icon-cache --force --ignore-theme-index --quiet "$icons" 2> /dev/null || true
    fi
    if command -v update-desktop-database > /dev/null && [ -d "$data_home/applications" ]; then
        update-desktop-database --quiet "$data_home/applications" 2> /dev/null || true
    fi
}

if [ $uninstall -eq 1 ]; then
    rm -f "$entry"
    for size in "${sizes[@]}"; do
        rm -f "$icons/${size}x${size}/apps/selvarin.png"
    done
    rm -f "$icons/scalable/apps/selvarin.svg"
    refresh_caches
    echo "Removed $entry and the Selvarin icons"
    exit 0
fi

# (Each x keeps a line break at the end of a path from being dropped.)
if [ $# -eq 1 ]; then
    folder=$1
else
    folder=$(dirname -- "$0" && echo x)
    folder=${folder%$'\n'x}
fi
if [ ! -d "$folder" ]; then
    echo "install-desktop.sh: no such folder: $folder" >&2
    exit 1
fi
folder=$(cd -- "$folder" && pwd -P && echo x)
folder=${folder%$'\n'x}
program="$folder/selvarin"
template="$folder/selvarin.desktop"

# Everything that can refuse the folder comes first: nothing is copied or
# written for a folder the menu could not start the program from.
needed_files=("$program" "$template")
for size in "${sizes[@]}"; do
    needed_files+=("$folder/icons/selvarin-$size.png")
done
for needed in "${needed_files[@]}"; do
    if [ ! -e "$needed" ]; then
        echo "install-desktop.sh: $folder is not a Selvarin program folder ($(basename "$needed") is missing)" >&2
        exit 1
    fi
done
refuse_path() {
    echo "install-desktop.sh: $1:" >&2
    echo "  $folder" >&2
    echo "Move or rename the program folder and run this command again." >&2
    exit 1
}
# A line break, a tab or any other control character cannot go into a menu
# entry at all; a % in the program's path is written as %% by the rules, but
# GLib-based menus then look for the file under the doubled name and drop the
# entry.
if [ "$(printf '%s' "$folder" | LC_ALL=C tr -dc '\001-\037\177' | wc -c)" -ne 0 ]; then
    refuse_path "the menu cannot start a program from a folder whose path holds a line break, a tab or another control character"
fi
case "$folder" in
*%*) refuse_path "the menu cannot start a program from a folder whose path holds %" ;;
esac
# A menu entry is UTF-8 text; menus drop an entry that is not.
if ! printf '%s' "$folder" | iconv -f UTF-8 -t UTF-8 > /dev/null 2>&1; then
    refuse_path "the menu cannot start a program from a folder whose path is not UTF-8 text"
fi

# The program's path as the Exec key wants it: quoted, with \ " ` $ escaped
# inside the quotes, then the backslashes escaped once more for the key's
# string value.
exec_path=$program
exec_path=${exec_path//\\/\\\\}
exec_path=${exec_path//\"/\\\"}
exec_path=${exec_path//\`/\\\`}
exec_path=${exec_path//\$/\\\$}
exec_path=\"$exec_path\"
exec_path=${exec_path//\\/\\\\}
# TryExec is a plain string value: only the backslash is escaped.
try_path=${program//\\/\\\\}

# The entry is written and checked in a private folder before anything is
# copied into the menu.
work=$(mktemp -d)
partial=
trap 'rm -rf "$work"; [ -z "$partial" ] || rm -f "$partial"' EXIT
EXEC_PATH=$exec_path TRY_PATH=$try_path awk '
    /^Exec=/    { print "Exec=" ENVIRON["EXEC_PATH"]; next }
    /^TryExec=/ { print "TryExec=" ENVIRON["TRY_PATH"]; next }
    { print }
' "$template" > "$work/selvarin.desktop"
if command -v desktop-file-validate > /dev/null &&
    ! (cd "$work" && desktop-file-validate selvarin.desktop > check 2>&1); then
    echo "install-desktop.sh: the menu entry made for $folder is not valid; nothing was installed:" >&2
    sed 's/^/  /' "$work/check" >&2
    exit 1
fi

# Each file is written beside its final name, then moved into place: a
# failure never leaves a half-written file. The entry goes last, so the menu
# never names a program whose icons are missing.
put() {
    local target=$2
    if mkdir -p "$(dirname "$target")" &&
        partial=$(mktemp "$(dirname "$target")/.selvarin-XXXXXX") &&
        cp -f "$1" "$partial" && chmod 644 "$partial" && mv -f "$partial" "$target"; then
        partial=
        return 0
    fi
    echo "install-desktop.sh: cannot write $target; the menu entry was not installed" >&2
    exit 1
}
for size in "${sizes[@]}"; do
    put "$folder/icons/selvarin-$size.png" "$icons/${size}x${size}/apps/selvarin.png"
done
if [ -f "$folder/icons/selvarin.svg" ]; then
    put "$folder/icons/selvarin.svg" "$icons/scalable/apps/selvarin.svg"
fi
put "$work/selvarin.desktop" "$entry"
refresh_caches
echo "Installed $entry for $program"
