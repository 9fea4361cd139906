#!/usr/bin/env bash
# What a cycle of TesvarCmd handler costs over the gang's own: four (or the
# given) simulated writers without delays, START to DONE over TCP against
# the gang's time from one chip to the next per site.
#   tools/handler-bench.sh [cycles] [sites]   (defaults 40 and 4)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target station handler_bench
build=$PWD/build/win64
prefix=$build/bench-prefix
winpath() { echo "Z:${1//\//\\}"; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TESVAR_STATION_DIR=$(winpath "$build/TesvarStation") TESVAR_WORK_DIR=$(winpath "$build/bench-work")
export TESVAR_TOOLS_DIR=$(winpath "$build/tools") TESVAR_SHOTS_DIR=$(winpath "$build/bench-work")
export handler_bench=$build/tools/handler_bench.exe prefix
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  bash tools/wine-prefix.sh "$prefix" || exit 1
  wine "$handler_bench" "$@"' handler-bench "$@"
wineserver -k 2>/dev/null || true
