#!/usr/bin/env bash
# What a chip, a start, the guard, the dashboard and a day's lot report cost
# with a small store and with many old records, for one store kind.
#   tools/records-scale-bench.sh sqlite|postgres [records ...]
#                                      (default 0 1000000 10000000)
# The stores of old records are made once and kept in
# $TESVAR_BENCH_STORES (default /work/bench-stores): sqlite-<size>.db, and a
# PostgreSQL cluster pg-<size>/ that this script starts and stops; 0 is a
# fresh store every run. Delete one to make it anew (after a change of the
# records' format, or to drop the chips earlier runs added). Figures go to
# standard output as Markdown rows, progress and each step's time to
# standard error. Debug win64 build under Wine, as the other benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
case "$kind" in sqlite | postgres) shift ;; *) echo "usage: $0 sqlite|postgres [records ...]" >&2; exit 2 ;; esac
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(0 1000000 10000000)
stores=${TESVAR_BENCH_STORES:-/work/bench-stores}
build=$PWD/build/win64
# A prefix and station folders per store kind: the two kinds may run at once.
prefix=$build/scale-bench-$kind/prefix
work=$build/scale-bench-$kind/work
winpath() { echo "Z:${1//\//\\}"; }

if [ -z "${SCALE_BENCH_DISPLAY:-}" ]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target station make_project scale_bench >&2
  mkdir -p "$stores"
  echo "free disk where the stores are kept: $(df -h --output=avail "$stores" | tail -n 1) (a 10 M store takes about 6 GB)" >&2
  # One display for the prefix's desktop and every program measured.
  status=0
  SCALE_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$kind" "${sizes[@]}" || status=$?
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  exit $status
fi

source tools/bench/scale_store.sh
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TESVAR_STATION_DIR=$(winpath "$build/TesvarStation") TESVAR_WORK_DIR=$(winpath "$work")
export TESVAR_TOOLS_DIR=$(winpath "$build/tools") TESVAR_SHOTS_DIR=$(winpath "$work")
mkdir -p "$work"
bash tools/wine-prefix.sh "$prefix"
bench=$build/tools/scale_bench.exe
# The old records of the bench's own project carry the path its program run uses.
project=$(winpath "$work/scale_program/Bench.wqf")

label() {
  case "$1" in 0) echo small ;; *000000) echo "$(($1 / 1000000))M" ;; *) echo "$1" ;; esac
}
code_max_sql="SELECT coalesce(max(serial), 0) FROM runs WHERE code = '0123456789ABCDEF'"

sqlite_size() {
  local records=$1 file
  file=$stores/sqlite-$(label "$records").db
  if [ "$records" -eq 0 ]; then rm -f "$file" "$file-wal" "$file-shm"; fi
  if [ ! -f "$file" ]; then
    local start=$SECONDS
    echo "making $file with $records old records" >&2
    rm -f "$file.part" "$file.part-wal" "$file.part-shm"
    wine "$bench" make-store "$(winpath "$file.part")"
    [ "$records" -eq 0 ] || fill_sqlite "$file.part" "$records" "$project"
    mv "$file.part" "$file"
    echo "made in $((SECONDS - start)) s, $(du -h "$file" | cut -f1)" >&2
  fi
  local first=$(($(sqlite3 "$file" "$code_max_sql") + 10))
  echo "### SQLite, $(label "$records") ($records old records, $(du -h "$file" | cut -f1))"
  local start=$SECONDS
  wine "$bench" run "$(winpath "$file")" "$first"
  echo "  the run took $((SECONDS - start)) s" >&2
}

postgres_size() {
  local records=$1 dir
  dir=$stores/pg-$(label "$records")
  if [ "$records" -eq 0 ] || [ ! -f "$dir/complete" ]; then
    pg_down "$dir"
    rm -rf "$dir"
    local start=$SECONDS
    echo "making the cluster $dir with $records old records" >&2
    pg_up "$dir" fill
    wine "$bench" make-store "$(cat "$dir/owner.txt")"
    [ "$records" -eq 0 ] || fill_postgres "$dir" "$records" "$project"
    pg_down "$dir"
    touch "$dir/complete"
    echo "made in $((SECONDS - start)) s, $(du -sh --exclude=pg_wal "$dir/data" | cut -f1) without its WAL" >&2
  fi
  trap 'pg_down "$dir"' EXIT
  pg_up "$dir"
  local first=$(($(pg_psql "$dir" -At -c "$code_max_sql") + 10))
  echo "### PostgreSQL, $(label "$records") ($records old records, $(du -sh --exclude=pg_wal "$dir/data" | cut -f1) without its WAL)"
  local start=$SECONDS
  wine "$bench" run "$(cat "$dir/owner.txt")" "$first"
  echo "  the run took $((SECONDS - start)) s" >&2
  pg_down "$dir"
  trap - EXIT
}

for records in "${sizes[@]}"; do
  "${kind}_size" "$records"
done
