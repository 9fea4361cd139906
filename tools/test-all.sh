#!/usr/bin/env bash
# Installs what is missing, builds the three builds and runs every test:
# native unit tests, platform tests under Wine, end-to-end tests under Wine
# and Xvfb. The 32-bit build is compiled and linked only.
set -uo pipefail
cd "$(dirname "$0")/.."
# Checkouts share the compiler cache: paths inside the checkout are hashed
# relative to it, so a fresh clone compiles only what differs.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
fail() { echo "test-all: $1" >&2; echo "Retry with: bash tools/test-all.sh" >&2; exit 1; }
sudo_if_needed bash tools/install-deps.sh || fail "installing the packages failed (apt's messages above)"

jobs=${TESVAR_JOBS:-2}
for preset in linux win64 win32; do
  echo "=== build $preset"
  cmake --preset "$preset" >/dev/null || fail "configuring build/$preset failed"
  cmake --build --preset "$preset" -j "$jobs" || fail "building $preset failed (compiler messages above)"
done

# Every case runs once, in its own process; a failed one runs once more
# alone, and one that passes only then fails the run unless tests/flaky.txt
# lists it. A broken invariant is never run again. Each phase has a budget
# that leaves CI's own time and this summary intact.
status=0
echo "=== tests: linux"
python3 tools/run-cases.py --test-dir build/linux --name linux --ledger tests/flaky.txt \
  --jobs "$jobs" --budget "${TESVAR_LINUX_BUDGET:-900}" | tee build/linux-cases.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
echo "=== tests: win64 under Wine"
xvfb-run -a -s "-screen 0 1024x768x24" \
  python3 tools/run-cases.py --test-dir build/win64 --name win64 --ledger tests/flaky.txt \
  --jobs "$jobs" --budget "${TESVAR_WINE_BUDGET:-2700}" | tee build/win64-cases.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

count() {
  local n
  n=$(grep -a "^$1: [0-9]* passed, [0-9]* failed, [0-9]* skipped\$" "build/$1-cases.log" 2>/dev/null | tail -n 1 | awk -v f="$2" '{print $f+0}')
  echo "${n:-0}"
}
passed=$(( $(count linux 2) + $(count win64 2) ))
failed=$(( $(count linux 4) + $(count win64 4) ))
skipped=$(( $(count linux 6) + $(count win64 6) ))
[ $status -eq 0 ] || echo "test-all: some tests failed (each with its failure above its build's summary)" >&2
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit $status
