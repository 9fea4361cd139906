#!/usr/bin/env bash
# Runs one test case many times under load and prints how often it failed,
# so that an intermittent failure is measured before tests/flaky.txt lists it.
#   tools/flake-soak.sh CASE N [BUILD_DIR] [LOAD]
# CASE is the ctest entry (e2e.StartupTest.X, linemode.SerialClaims.Y, ...),
# BUILD_DIR defaults to build/win64, LOAD to one busy loop per core. The
# output of each failed run is kept in BUILD_DIR/flake-soak/.
set -uo pipefail
cd "$(dirname "$0")/.."
case_name=${1:?the ctest entry to soak}
runs=${2:?how many runs}
build=${3:-build/win64}
load=${4:-$(nproc)}
[ -d "$build" ] || { echo "flake-soak: no build in $build" >&2; exit 2; }
# One display for every run, as in CI: Wine's desktop stays on it between runs.
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$case_name" "$runs" "$build" "$load"
regex="^$(printf '%s' "$case_name" | sed 's/[.[\*^$()+?{|]/\\&/g')\$"
ctest --test-dir "$build" -N -R "$regex" | grep -qF ": $case_name" ||
  { echo "flake-soak: $build has no entry $case_name" >&2; exit 2; }
out=$build/flake-soak
mkdir -p "$out"

hogs=()
stop_hogs() { [ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}" 2>/dev/null; }
trap stop_hogs EXIT
for _ in $(seq "$load"); do
  (while :; do :; done) &
  hogs+=($!)
done

run_case() {
  # The fixtures (the Wine prefix, the line's server) are set up by the first
  # run and cleaned up by the last only.
  local flags=()
  [ "$1" -gt 1 ] && flags+=(-FS '.*')
  [ "$1" -lt "$runs" ] && flags+=(-FC '.*')
  ctest --test-dir "$build" -R "$regex" "${flags[@]}" --output-on-failure >"$out/run-$1.log" 2>&1
}
failed=0
first=""
for i in $(seq "$runs"); do
  if run_case "$i"; then
    rm -f "$out/run-$i.log"
  else
    failed=$((failed + 1))
    [ -n "$first" ] || first=$out/run-$i.log
  fi
  printf '\r%s: %d of %d runs, %d failed' "$case_name" "$i" "$runs" "$failed"
done
echo
awk -v f="$failed" -v n="$runs" -v c="$case_name" -v l="$load" \
  'BEGIN { printf "%s: %d of %d runs failed (%.1f %%) beside %d busy loops\n", c, f, n, 100 * f / n, l }'
if [ -n "$first" ]; then
  echo "first failure ($first):"
  grep -a -m 1 -A 20 ': Failure$\|case-limit:' "$first" || tail -n 30 "$first"
fi
