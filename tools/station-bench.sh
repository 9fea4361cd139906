#!/usr/bin/env bash
# Measures the station's own cost per chip: the libraries alone, TesvarCmd
# and the window, each programming N chips on a bench without delays; then
# what the platform alone charges for the controls every chip greys and
# restores.
#   tools/station-bench.sh [chips]      (default 40)
# BENCH_WINEDEBUG=-all,+server traces every window-server request of the
# three programs to standard error, which is where the window's time goes.
set -euo pipefail
cd "$(dirname "$0")/.."
chips=${1:-40}
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target station station_bench window_floor simdrive
build=$PWD/build/win64
prefix=$build/bench-prefix
winpath() { echo "Z:${1//\//\\}"; }
export WINEPREFIX=$prefix WINEDEBUG=${BENCH_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
export TESVAR_STATION_DIR=$(winpath "$build/TesvarStation") TESVAR_WORK_DIR=$(winpath "$build/bench-work")
export TESVAR_TOOLS_DIR=$(winpath "$build/tools") TESVAR_SHOTS_DIR=$(winpath "$build/bench-work")
# One display for the prefix's desktop and every program measured: the
# desktop starts with the prefix and would outlive a display of its own.
export station_bench=$build/tools/station_bench.exe window_floor=$build/tools/window_floor.exe
export simdrive=$(winpath "$build/sim/driver/simdrive.exe") chips prefix
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  bash tools/wine-prefix.sh "$prefix" || exit 1
  wine "$station_bench" "$simdrive" "$chips"
  wine "$window_floor" 100'
wineserver -k 2>/dev/null || true
