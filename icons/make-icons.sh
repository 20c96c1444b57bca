#!/usr/bin/env bash
# Draws the application icon (a rounded square in the theme colour with a light "Q") at every size the
# desktop asks for. The PNGs are committed; run this only to change the design.
set -euo pipefail
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 1024x1024 xc:none \
  -fill '#120b1e' -draw 'roundrectangle 32,32 991,991 200,200' \
  -fill none -stroke '#efe9fb' -strokewidth 104 -draw 'circle 512,480 512,224' \
  -stroke '#efe9fb' -strokewidth 104 -draw 'line 600,600 790,800' \
  "$master"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  convert "$master" -filter Lanczos -resize "${size}x${size}" -strip \
    -define png:color-type=6 "PNG32:hicolor/${size}x${size}/apps/quib-desktop.png"
done
