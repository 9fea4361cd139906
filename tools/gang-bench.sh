#!/usr/bin/env bash
# Chips per second of TesvarCmd gang with 1, 2, 4 and 8 (or the given)
# simulated writers, with a 500 ms writer cycle and with none (or the given),
# the ratio to one site and the start-up apart.
#   tools/gang-bench.sh [chips per site] [sites,...] [cycle ms,...]
#                                             (defaults 10, 1,2,4,8 and 500,0)
#   tools/gang-bench.sh --after-program N     the first chip of a gang after
#                                             TesvarCmd program made N chips
set -euo pipefail
cd "$(dirname "$0")/.."
args=("${@:-10}")
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target station gang_bench
build=$PWD/build/win64
prefix=$build/bench-prefix
winpath() { echo "Z:${1//\//\\}"; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TESVAR_STATION_DIR=$(winpath "$build/TesvarStation") TESVAR_WORK_DIR=$(winpath "$build/bench-work")
export TESVAR_TOOLS_DIR=$(winpath "$build/tools") TESVAR_SHOTS_DIR=$(winpath "$build/bench-work")
# The prefix and its desktop start on the display the gang uses.
export gang_bench=$build/tools/gang_bench.exe prefix
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  bash tools/wine-prefix.sh "$prefix" || exit 1
  wine "$gang_bench" "$@"' gang-bench "${args[@]}"
wineserver -k 2>/dev/null || true
