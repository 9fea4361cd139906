#!/usr/bin/env bash
# Screenshots of the real station for the user guides, one per language:
# the main window after one chip programmed on the simulated bench.
#   tools/guide-shots.sh <station-dir> <press_program.exe> <out-dir>
# Writes <out-dir>/<language>.png (English, Simplified Chinese, Traditional
# Chinese). Runs Wine under its own Xvfb; a failing step is named.
set -uo pipefail
station=$(cd "$1" && pwd) press=$2 out=$3
root=$(cd "$(dirname "$0")/.." && pwd)
work=$out/work
rm -rf "$work" && mkdir -p "$work" "$out"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$root/tools/wine-prefix.sh" "$WINEPREFIX" || { echo "guide-shots: creating the Wine prefix failed" >&2; exit 1; }

for language in "English" "Simplified Chinese" "Traditional Chinese"; do
  folder=$work/station && rm -rf "$folder" && cp -r "$station" "$folder"
  wine reg delete 'HKCU\Software\Local AppWizard-Generated Applications\Tesvar' /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Local AppWizard-Generated Applications\Tesvar\Tesvar' /v CurrentLanguage \
    /t REG_SZ /d "$language" /f >/dev/null 2>&1 || { echo "guide-shots: cannot set the language" >&2; exit 1; }
  shot=$work/$language.png
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$root/tools/headless-demo.sh" "$folder" "$press" "$shot" >/dev/null ||
    { echo "guide-shots: the station did not program a chip in $language" >&2; exit 1; }
  # The window opens at the top left of Wine's virtual desktop.
  convert "$shot" -crop 452x322+0+0 +repage "$out/$language.png" ||
    { echo "guide-shots: cropping the $language screenshot failed" >&2; exit 1; }
  echo "guide-shots: $out/$language.png"
done
rm -rf "$work"
