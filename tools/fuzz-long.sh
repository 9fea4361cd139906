#!/usr/bin/env bash
# Runs the fuzz targets of the linux build for a long time (default one hour
# each), one after the other, each from a lasting work corpus under
# build/linux/fuzz-long/ seeded from tests/fuzz/corpus/. An input that
# crashes, leaks, hangs or breaks a promise is copied into
# tests/fuzz/regressions/<target>/, which the fuzz tests replay at every run;
# that target then stops, so fix it and run again.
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

status=0
for name in "${targets[@]}"; do
  work=build/linux/fuzz-long/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -n tests/fuzz/corpus/"$name"/* "$work/corpus/"
  start=$(date +%s)
  "$build/${name}_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="tests/fuzz/dict/$name.dict" -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  echo "$name: ${runs:-?} executions in $(( $(date +%s) - start )) s"
  if [ $rc -ne 0 ]; then
    status=1
    mkdir -p "tests/fuzz/regressions/$name"
    for found in "$work"/artifacts/*; do
      [ -e "$found" ] || continue
      cp "$found" "tests/fuzz/regressions/$name/" && echo "  finding kept: tests/fuzz/regressions/$name/$(basename "$found")"
      rm "$found"
    done
    grep -m3 -E "broken promise|ERROR: |SUMMARY" "$work/log" | sed 's/^/  /'
  fi
done
exit $status
