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

folder=${1:-$(dirname "$0")}
if [ ! -d "$folder" ]; then
    echo "install-desktop.sh: no such folder: $folder" >&2
    exit 1
fi
folder=$(cd "$folder" && pwd -P)
program="$folder/selvarin"
template="$folder/selvarin.desktop"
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
# A line break cannot go into a menu entry at all; a % in the program's path
# is written as %% by the rules, but GLib-based menus then look for the file
# under the doubled name and drop the entry.
case "$folder" in
*$'\n'* | *$'\r'* | *%*)
    echo "install-desktop.sh: the menu cannot start a program from a folder whose path holds a line break or %:" >&2
    echo "  $folder" >&2
    echo "Move or rename the program folder and run this command again." >&2
    exit 1
    ;;
esac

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

mkdir -p "$data_home/applications"
for size in "${sizes[@]}"; do
    mkdir -p "$icons/${size}x${size}/apps"
    cp -f "$folder/icons/selvarin-$size.png" "$icons/${size}x${size}/apps/selvarin.png"
done
if [ -f "$folder/icons/selvarin.svg" ]; then
    mkdir -p "$icons/scalable/apps"
    cp -f "$folder/icons/selvarin.svg" "$icons/scalable/apps/selvarin.svg"
fi

# Written beside the final name, checked, then moved into place: a failure
# never leaves a half-written entry in the menu.
tmp=$(mktemp --suffix=.desktop "$data_home/applications/.selvarin-XXXXXX")
trap 'rm -f "$tmp"' EXIT
EXEC_PATH=$exec_path TRY_PATH=$try_path awk '
    /^Exec=/    { print "Exec=" ENVIRON["EXEC_PATH"]; next }
    /^TryExec=/ { print "TryExec=" ENVIRON["TRY_PATH"]; next }
    { print }
' "$template" > "$tmp"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$tmp"
fi
chmod 644 "$tmp"
mv -f "$tmp" "$entry"
trap - EXIT
refresh_caches
echo "Installed $entry for $program"
