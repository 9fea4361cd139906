#!/usr/bin/env bash
# Builds and runs one fault program (soak, kill_test) under Wine and Xvfb in
# a prefix of its own; its folders and screenshots go to build/win64/fault-work.
#   tools/fault-run.sh <program> [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$1
shift
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target station make_project "$program"
build=$PWD/build/win64
prefix=$build/fault-prefix
[ -d "$prefix" ] || bash tools/wine-prefix.sh "$prefix"
winpath() { echo "Z:${1//\//\\}"; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TESVAR_STATION_DIR=$(winpath "$build/TesvarStation") TESVAR_WORK_DIR=$(winpath "$build/fault-work")
export TESVAR_TOOLS_DIR=$(winpath "$build/tools") TESVAR_SHOTS_DIR=$(winpath "$build/fault-work")
status=0
xvfb-run -a -s "-screen 0 1024x768x24" wine "$build/tools/$program.exe" "$@" || status=$?
wineserver -k 2>/dev/null || true
exit $status
