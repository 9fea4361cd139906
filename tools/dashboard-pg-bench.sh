#!/usr/bin/env bash
# Measures the line's dashboard and the lot report on a throw-away local
# PostgreSQL server (the tests' pg-server.sh) holding many records, through
# Wine's ODBC.
#   tools/dashboard-pg-bench.sh [records]   (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
records=${1:-1000000}
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target dashboard_pg_bench
build=$PWD/build/win64
prefix=$build/bench-prefix
[ -d "$prefix" ] || bash tools/wine-prefix.sh "$prefix"
server=$build/dashboard-bench-pg
trap 'bash tests/linemode/pg-server.sh stop "$server"' EXIT
TESVAR_PG_DURABLE=1 bash tests/linemode/pg-server.sh start "$server"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine "$build/tools/dashboard_pg_bench.exe" "Z:${server//\//\\}\\owner.txt" "$records"
