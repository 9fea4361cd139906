#!/usr/bin/env bash
# Screenshots of the real station for the user guides, in each language:
# the main window after one chip programmed on the simulated bench, and every
# dialog and message box the operator meets (the scenarios of guide_shots).
#   tools/guide-shots.sh <station-dir> <press_program.exe> <guide_shots.exe> <tools-dir> <out-dir>
# Writes <out-dir>/<language>.png and <out-dir>/<language>/<picture>.png
# (English, Simplified Chinese, Traditional Chinese). Runs Wine under its own
# Xvfb; a failing step is named.
set -uo pipefail
station=$(cd "$1" && pwd) press=$2 scenarios=$3 tools=$(cd "$4" && pwd) out=$5
root=$(cd "$(dirname "$0")/.." && pwd)
work=$out/work
rm -rf "$work" && mkdir -p "$work" "$out"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$root/tools/wine-prefix.sh" "$WINEPREFIX" || { echo "guide-shots: creating the Wine prefix failed" >&2; exit 1; }

# The line's dashboard as a browser shows it, served by TesvarCmd serve from
# the records the station and the scenarios left, in the profile's language.
dashboard_shot() {
  local language=$1 folder=$2 png=$3 port=$((20000 + RANDOM % 20000))
  xvfb-run -a wine "$folder/TesvarCmd.exe" serve --listen "127.0.0.1:$port" >"$work/serve.log" 2>&1 &
  local answered=no
  for _ in $(seq 120); do
    if python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/figures', timeout=2)" \
      2>/dev/null; then answered=yes; break; fi
    sleep 0.5
  done
  if [ $answered = yes ]; then
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1200,1100 \
      --virtual-time-budget=6000 --screenshot="$png" "http://127.0.0.1:$port/" >"$work/chromium.log" 2>&1
  fi
  wineserver -k 2>/dev/null; wineserver -w
  [ -s "$png" ] && return 0
  echo "guide-shots: the dashboard did not show in $language:" >&2
  cat "$work/serve.log" "$work/chromium.log" >&2 2>/dev/null
  return 1
}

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

  pictures=$out/$language && rm -rf "$pictures" && mkdir -p "$pictures"
  wine_path() { echo "Z:${1//\//\\}"; }
  wineserver -k 2>/dev/null; wineserver -w
  TESVAR_GUIDE_LANGUAGE=$language TESVAR_STATION_DIR=$(wine_path "$station") \
    TESVAR_SHOTS_DIR=$(wine_path "$pictures") TESVAR_WORK_DIR=$(wine_path "$work/scenarios") \
    TESVAR_TOOLS_DIR=$(wine_path "$tools") \
    xvfb-run -a -s "-screen 0 1024x768x24" wine "$scenarios" >"$work/scenarios.log" 2>&1 ||
    { echo "guide-shots: a dialog did not come in $language:" >&2; grep -B2 -A6 "Failure" "$work/scenarios.log" >&2; exit 1; }
  wineserver -k 2>/dev/null; wineserver -w
  for bmp in "$pictures"/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp" ||
      { echo "guide-shots: converting $bmp failed" >&2; exit 1; }
  done
  dashboard_shot "$language" "$folder" "$pictures/dashboard.png" || exit 1
  echo "guide-shots: $(ls "$pictures" | wc -l) pictures in $pictures"
done
rm -rf "$work"
