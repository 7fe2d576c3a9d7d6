#!/usr/bin/env bash
# Renders the application icon at the sizes the toolkit asks the icon theme for. Run it after
# changing velumo-dashboard.svg and commit the PNG files (the build does not render them).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  convert -background none -density 384 velumo-dashboard.svg -resize "${size}x${size}" \
    -depth 8 -strip "PNG32:${size}x${size}.png"
done
