#!/usr/bin/env bash
# Builds the user guides as PDF from their Markdown sources, with the
# screenshot of the station in each guide's language:
#   tools/make-guides.sh <guide-source-dir> <shots-dir> <manual-dir>
# Writes <manual-dir>/UserGuide(<language>).pdf, the names Help > User guide
# opens, with the Chinese font embedded.
set -euo pipefail
src=$(cd "$1" && pwd) shots=$(cd "$2" && pwd) manual=$3
mkdir -p "$manual"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for pair in "en:English" "zh-Hans:Simplified Chinese" "zh-Hant:Traditional Chinese"; do
  code=${pair%%:*} language=${pair#*:}
  [ -f "$shots/$language.png" ] || { echo "make-guides: the screenshot $shots/$language.png is missing" >&2; exit 1; }
  mkdir -p "$work/$code"
  cp "$shots/$language.png" "$work/$code/main-window.png"
  # The dialogs' pictures, where the build took them (the 32-bit build has
  # the main window's only).
  if [ -d "$shots/$language" ]; then cp "$shots/$language"/*.png "$work/$code/"; fi
  pandoc --standalone --from markdown --to html5 --css "$src/guide.css" \
    --output "$work/$code/guide.html" "$src/$code.md"
  weasyprint --base-url "$work/$code/" "$work/$code/guide.html" "$manual/UserGuide($language).pdf"
  echo "make-guides: $manual/UserGuide($language).pdf"
done
