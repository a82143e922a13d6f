#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Selvarin.
# Quick when everything is already there; safe to run again.
set -euo pipefail

packages=(
    cmake g++ make pkg-config git clang-format clang-format-14 libx11-dev
    qt6-base-dev libqt6sql6-mysql libmariadb-dev qt6-translations-l10n
    mariadb-server-core mariadb-client
    xvfb xauth xdotool x11-utils x11-xkb-utils x11-apps imagemagick poppler-utils
    fonts-dejavu-core fonts-liberation2 adwaita-icon-theme iproute2 desktop-file-utils
    dbus-daemon at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
