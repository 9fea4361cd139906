#!/usr/bin/env bash
# Measures line mode's Claim and MarkUsed on a throw-away local PostgreSQL
# server (the tests' pg-server.sh), through Wine's ODBC.
#   tools/claim-bench.sh [claims] [stations] [pace ms] [threads][+together]
# (default 500 claims, 1 station, back to back; each station a process of
# its own unless "threads" is given; with a pace, one claim per pace each,
# spread over the pace or, with "together" (or "threads+together"), all at
# the same moment)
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
TESVAR_PG_DURABLE=1 bash tests/linemode/pg-server.sh start "$server"
# The server logs each statement's time: a claim's time at the server (its
# wait for the counter's lock included, its commit not), apart from the
# stations' side of the call.
cluster=$(cat "$server/cluster")
PGPASSWORD=$(cat "$cluster/admin.pw") psql -q -X -h 127.0.0.1 -p "$(cat "$server/port")" -U postgres -d postgres \
  -c "ALTER SYSTEM SET log_min_duration_statement = 0" -c "SELECT pg_reload_conf()" >/dev/null
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
wine "$build/tools/claim_bench.exe" "Z:${server//\//\\}\\owner.txt" "$claims" "$stations" "$pace" "$mode" || status=$?
python3 - "$cluster/server.log" <<'PY'
import re, sys
times = sorted(float(m.group(1)) for m in
               re.finditer(r"duration: ([0-9.]+) ms\s+(?:execute [^:]*|statement): SELECT tesvar_claim\(",
                           open(sys.argv[1], errors="replace").read()))
if times:
    at = lambda q: times[min(len(times) - 1, int(len(times) * q))]
    print("At the server: claim median %.2f ms, 99%% %.2f ms, max %.2f ms over %d claims"
          % (at(0.5), at(0.99), times[-1], len(times)))
PY
exit $status
