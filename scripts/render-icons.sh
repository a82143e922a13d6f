#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG sources into
# ui/icons/. The PNGs are committed, so the build does not need this; run it
# after changing an SVG (needs rsvg-convert from the Debian package librsvg2-bin).
#
# selvarin-16.svg is the icon redrawn for 16 pixels; every other size comes
# from selvarin.svg.
set -euo pipefail
cd "$(dirname "$0")/../ui/icons"

if ! command -v rsvg-convert > /dev/null; then
    echo "render-icons.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
    exit 1
fi

rsvg-convert --width 16 --height 16 selvarin-16.svg --output selvarin-16.png
for size in 32 48 64 128 256; do
    rsvg-convert --width $size --height $size selvarin.svg --output selvarin-$size.png
done
echo "Rendered $(pwd)/selvarin-{16,32,48,64,128,256}.png"
