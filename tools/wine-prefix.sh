#!/usr/bin/env bash
# Creates a fresh Wine prefix for the station's tests and demo:
#   tools/wine-prefix.sh <prefix-dir>
# Windows get title bars through Wine's virtual desktop, and the dialog font
# is replaced by a CJK font so that the Chinese texts render. A failing step
# is named on standard error.
set -uo pipefail
prefix=$1
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
rm -rf "$prefix"
mkdir -p "$prefix" || { echo "wine-prefix: cannot create $prefix" >&2; exit 1; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# wineboot returns before its helper processes end; on a machine's first
# prefix they take long, and registry edits made meanwhile can be lost.
wineboot -i >"$prefix/wineboot.log" 2>&1 || {
  echo "wine-prefix: wineboot failed:" >&2; tail -n 20 "$prefix/wineboot.log" >&2; exit 1; }
wineserver -w

set_value() {
  wine reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1 ||
    { echo "wine-prefix: could not set $1\\$2 in the registry" >&2; exit 1; }
}
set_value 'HKCU\Software\Wine\Explorer' Desktop Default
set_value 'HKCU\Software\Wine\Explorer\Desktops' Default 1024x768
for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
  set_value 'HKCU\Software\Wine\Fonts\Replacements' "$face" "WenQuanYi Micro Hei"
done
wineserver -w
# Each test case is a process of its own: a Wine server that stays between
# them saves each its start and the desktop's, and holds no case's output
# pipe open after the case has ended. It ends a minute after the last one.
setsid -f wineserver -p60 </dev/null >/dev/null 2>&1
# The prefix's services and its desktop start with the first program of a
# session and inherit its output: started here with none, no program's
# output pipe stays open behind them after it ended.
wine cmd /c exit </dev/null >/dev/null 2>&1
[ -z "${DISPLAY:-}" ] || setsid -f wine explorer.exe /desktop=Default,1024x768 </dev/null >/dev/null 2>&1
