#!/usr/bin/env bash
# Runs the fuzz targets of the linux build for a long time (default one hour
# each), FUZZ_TOGETHER of them at a time (default 1), each from a lasting
# work corpus under
# build/linux/fuzz-long/ seeded from tests/fuzz/corpus/. An input that
# crashes, leaks, hangs or breaks a promise is copied into
# tests/fuzz/regressions/<target>/, which the fuzz tests replay at every run;
# that target then stops, so fix it and run again. A hang is a unit that
# takes 30 s of wall time: on a busy spare machine a niced target can wait
# several seconds for a core.
# Usage: tools/fuzz-long.sh [seconds per target] [target ...]
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-3600}
shift $(( $# > 0 ? 1 : 0 ))
cmake --preset linux >/dev/null && cmake --build --preset linux -j "${TESVAR_JOBS:-2}" >/dev/null || exit 1

build=build/linux/tests/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/*_fuzz; do targets+=("$(basename "${f%_fuzz}")"); done
fi

run_one() {
  local name=$1 work=build/linux/fuzz-long/$1 start rc runs
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -n tests/fuzz/corpus/"$name"/* "$work/corpus/"
  start=$(date +%s)
  "$build/${name}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="tests/fuzz/dict/$name.dict" -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  echo "$name: ${runs:-?} executions in $(( $(date +%s) - start )) s"
  [ $rc -eq 0 ] && return 0
  mkdir -p "tests/fuzz/regressions/$name"
  for found in "$work"/artifacts/*; do
    [ -e "$found" ] || continue
    cp "$found" "tests/fuzz/regressions/$name/" && echo "  finding kept: tests/fuzz/regressions/$name/$(basename "$found")"
    rm "$found"
  done
  grep -m3 -E "broken promise|ERROR: |SUMMARY" "$work/log" | sed 's/^/  /'
  return 1
}

together=${FUZZ_TOGETHER:-1}
status=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$together" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
