#!/usr/bin/env bash
# Installs what is missing, builds the station for Wine and starts it in a
# fresh station folder with the simulated writer. On $DISPLAY when there is
# one; otherwise under Xvfb, leaving a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
sudo_if_needed bash tools/install-deps.sh

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target station

demo=$PWD/build/demo
rm -rf "$demo/station"
mkdir -p "$demo"
cp -r build/win64/TesvarStation "$demo/station"
bash tools/wine-prefix.sh "$demo/prefix"
export WINEPREFIX=$demo/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the station on $DISPLAY (folder: $demo/station)"
  (cd "$demo/station" && wine Tesvar.exe)
  wineserver -w
else
  shot=$demo/station.png
  echo "No display: a scripted run under Xvfb (one chip programmed), then a screenshot"
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
    cd '$demo/station' && wine Tesvar.exe &
    for i in \$(seq 1 60); do
      sleep 0.5
      xwininfo -root -tree 2>/dev/null | grep -q 'Station' && break
    done
    sleep 3
    # The program-and-lock button, where the window opens in the virtual desktop.
    xdotool mousemove 373 270 click 1
    sleep 4
    import -window root '$shot'
    wineserver -k"
  echo "Screenshot of the station after programming one chip: $shot"
  echo "The simulated writer's log: $demo/station/ZSystem/SimChipLog.txt"
fi
