#!/usr/bin/env bash
# Renders the pictures of the page and the application icon from the SVG
# sources in this folder. Needs librsvg2-bin, imagemagick and icoutils; to
# regenerate the SVGs themselves (logo.py, icon.py) also python3-fonttools
# and fonts-motoya-l-maruberi. The output is byte-for-byte repeatable: no
# time or other metadata chunks are written.
set -euo pipefail
cd "$(dirname "$0")"
root=..
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# svg width height output
render() {
  rsvg-convert -w "$2" -h "$3" -o "$tmp/raw.png" "$1"
  # Re-encode as plain 8-bit RGBA, non-interlaced, with nothing but the image.
  /usr/bin/convert "$tmp/raw.png" -strip \
    -define png:exclude-chunks=all -define png:include-chunk=none \
    -define png:color-type=6 -define png:bit-depth=8 -interlace none \
    -quality 95 "PNG32:$4"
}

render ribbon.svg 660 1080 "$root/dist/ribbon.png"
render murbo.svg 660 1080 "$root/dist/murbo.png"
render bingo-logo.svg 2172 724 "$root/dist/bingo-logo.png"
render icon.svg 1254 1254 "$root/dist/icon.png"
cp "$root/dist/icon.png" "$root/host/icons/icon.png"

# The small sizes come from their own simplified drawing, the rest from the
# full one, each rendered at its size rather than scaled down from another.
entries=()
for size in 16 32 48 64 128 256; do
  case $size in
    16) src=icon-16.svg ;;
    32) src=icon-small.svg ;;
    *) src=icon.svg ;;
  esac
  render "$src" "$size" "$size" "$tmp/icon-$size.png"
  entries+=(-r "$tmp/icon-$size.png")
done
icotool -c -o "$root/host/icons/icon.ico" "${entries[@]}"
