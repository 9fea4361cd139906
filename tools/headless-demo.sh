#!/usr/bin/env bash
# Inside Xvfb: starts the station of <station-dir>, presses its
# program-and-lock button through <press_program.exe> (found by its control)
# and saves a screenshot to <shot.png>. Exits with press_program's code.
#   tools/headless-demo.sh <station-dir> <press_program.exe> <shot.png>
set -uo pipefail
station=$1 press=$2 shot=$3

# A Wine server left from an earlier run of this prefix still holds the
# desktop of an X display that is gone: wait until it has ended.
wineserver -k 2>/dev/null
wineserver -w
(cd "$station" && exec wine Tesvar.exe) &
wine "$press" --timeout "${TESVAR_DEMO_TIMEOUT:-120}"
result=$?
# The window repaints after the outcome; give it a moment before the shot.
sleep 1
import -window root "$shot" || echo "headless-demo: the screenshot could not be taken" >&2
wineserver -k 2>/dev/null
wineserver -w
wait
exit $result
