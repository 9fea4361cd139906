#!/usr/bin/env bash
# Installs what is missing, builds the three builds and runs every test:
# native unit tests, platform tests under Wine, end-to-end tests under Wine
# and Xvfb. The 32-bit build is compiled and linked only.
set -uo pipefail
cd "$(dirname "$0")/.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
fail() { echo "test-all: $1" >&2; echo "Retry with: bash tools/test-all.sh" >&2; exit 1; }
sudo_if_needed bash tools/install-deps.sh || fail "installing the packages failed (apt's messages above)"

jobs=${TESVAR_JOBS:-2}
# What each failed test of a ctest log printed: a googletest failure with the
# forty lines after it (a station's threads included), or for a test of
# another kind (the kill test, the browser test, a script) its last thirty.
failed_checks() {
  tr -d '\r' <"$1" | awk '
    / Testing: / { n = 0 }
    { line[n++] = $0 }
    /^Test Failed\.$/ {
      print "--- " test; shown = 0
      for (i = 0; i < n; ++i) {
        if (line[i] ~ /: Failure$|^\[  FAILED  \] .* ms\)$/) {
          for (j = i; j < n && j <= i + 40; ++j) print line[j]
          shown = 1
        }
      }
      if (!shown) for (i = (n > 30 ? n - 30 : 0); i < n; ++i) print line[i]
    }
    / Test: / { test = $0 }' | head -c 20000
}
for preset in linux win64 win32; do
  echo "=== build $preset"
  cmake --preset "$preset" >/dev/null || fail "configuring build/$preset failed"
  cmake --build --preset "$preset" -j "$jobs" || fail "building $preset failed (compiler messages above)"
done

status=0
echo "=== tests: linux"
ctest --preset linux -j "$jobs" || status=1
echo "=== tests: win64 under Wine"
# A check under Wine that fails is run once more, as Wine has now and then
# left a thread many seconds before it started. One that passes then lands,
# but its first failure is printed at the end of the run, with the threads of
# a station that did not answer, to be read and explained rather than lost.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset win64 --repeat until-pass:2 || status=1
win_log=build/win64/Testing/Temporary/LastTest.log
if [ $status -eq 0 ] && [ -f "$win_log" ] && grep -aq '^Test Failed\.' "$win_log"; then
  echo "=== checks under Wine that failed once and passed when run again"
  failed_checks "$win_log"
fi
if [ $status -ne 0 ]; then
  # A long run's log is cut in the middle; repeat each failed check last so
  # that its reason is in the part that is kept.
  for log in build/linux/Testing/Temporary/LastTest.log build/win64/Testing/Temporary/LastTest.log; do
    [ -f "$log" ] || continue
    echo "=== failed checks in $log"
    failed_checks "$log"
  done
  echo "test-all: some tests failed (see the summaries above)" >&2
fi
exit $status
