#!/usr/bin/env bash
# Installs what is missing, builds the station for Wine and starts it in a
# fresh station folder with the simulated writer. On $DISPLAY when there is
# one; otherwise under Xvfb, programming one chip and leaving a screenshot.
# Every step says what it does; a step that fails says so and how to retry.
set -uo pipefail
cd "$(dirname "$0")/.."
# Checkouts share the compiler cache: paths inside the checkout are hashed
# relative to it, so a fresh clone compiles only what differs.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
root=$PWD
demo=$root/build/demo

step=""
begin() { step=$1; echo "== $1"; }
fail() {
  echo "run-station: the step \"$step\" failed${1:+: $1}" >&2
  echo "Retry with: bash tools/run-station.sh${2:+   ($2)}" >&2
  exit 1
}

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

begin "installing the build and Wine packages (tools/install-deps.sh)"
sudo_if_needed bash tools/install-deps.sh || fail "apt could not install the packages" "check the network and apt's messages above"

begin "building the station (cmake preset win64)"
cmake --preset win64 >/dev/null || fail "cmake could not configure build/win64"
cmake --build --preset win64 -j "${TESVAR_JOBS:-2}" --target station press_program || fail "see the compiler's messages above"

begin "copying the station folder to $demo/station"
rm -rf "$demo/station" "$demo/station.png"
mkdir -p "$demo" && cp -r build/win64/TesvarStation "$demo/station" || fail

begin "creating a fresh Wine prefix (the first time on a machine this takes a minute)"
bash tools/wine-prefix.sh "$demo/prefix" >"$demo/wine-prefix.log" 2>&1 ||
  { tail -n 20 "$demo/wine-prefix.log" >&2; fail "see $demo/wine-prefix.log"; }
export WINEPREFIX=$demo/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ -n "${DISPLAY:-}" ]; then
  begin "starting the station on $DISPLAY (folder: $demo/station)"
  (cd "$demo/station" && wine Tesvar.exe) || fail "Wine could not start Tesvar.exe"
  wineserver -w
  exit 0
fi

begin "programming one chip under Xvfb, then a screenshot"
shot=$demo/station.png
xvfb-run -a -s "-screen 0 1024x768x24" bash tools/headless-demo.sh "$demo/station" "$root/build/win64/tools/press_program.exe" "$shot"
result=$?
[ -f "$shot" ] && echo "Screenshot of the station: $shot"
log=$demo/station/ZSystem/SimChipLog.txt
[ -f "$log" ] && echo "The simulated writer's log: $log"
[ "$result" -eq 0 ] || fail "the station did not program a chip (its state is printed above)" "a first start of Wine can be slow; a second run usually finds it ready"
