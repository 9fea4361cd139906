#!/usr/bin/env bash
# Measures line mode's Claim and MarkUsed on a throw-away local PostgreSQL
# server (the tests' pg-server.sh), through Wine's ODBC.
#   tools/claim-bench.sh [claims] [stations] [pace ms] [threads]
# (default 500 claims, 1 station, back to back; each station a process of
# its own unless "threads" is given; with a pace, one claim per pace each)
set -euo pipefail
cd "$(dirname "$0")/.."
claims=${1:-500} stations=${2:-1} pace=${3:-0} mode=${4:-processes}
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target claim_bench
build=$PWD/build/win64
prefix=$build/bench-prefix
[ -d "$prefix" ] || bash tools/wine-prefix.sh "$prefix"
server=$build/claim-bench-pg
trap 'bash tests/linemode/pg-server.sh stop "$server"' EXIT
bash tests/linemode/pg-server.sh start "$server"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine "$build/tools/claim_bench.exe" "Z:${server//\//\\}\\owner.txt" "$claims" "$stations" "$pace" "$mode"
