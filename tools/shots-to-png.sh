#!/usr/bin/env bash
# Converts the end-to-end screenshots (BMP) to PNG and lists them.
set -euo pipefail
dir=$1
shopt -s nullglob
count=0
for bmp in "$dir"/*.bmp; do
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  count=$((count + 1))
done
echo "$count screenshot(s) in $dir:"
ls "$dir"/*.png 2>/dev/null || true
