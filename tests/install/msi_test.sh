#!/usr/bin/env bash
# The 64-bit package under Wine, in a fresh prefix, as an installation
# engineer uses it: a default install (no simulated bench), then an install
# with the simulated bench whose station programs a chip, TesvarCmd's version,
# an upgrade from a package of the previous version's shape that merges the
# new keys into an edited and into an unedited Setting.ini, an upgrade to a
# higher version that keeps an edited Setting.ini, and an uninstall that
# leaves the production records.
#   tests/install/msi_test.sh <package.msi> <version> <work-dir> <press_program.exe>
# Runs under Xvfb ($DISPLAY set). The screenshots of the installed station are
# <work-dir>/installed-station.png and, after the upgrade, the records message
# in <work-dir>/upgraded-records-message.png.
set -uo pipefail
msi=$1 version=$2 work=$3 press=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
stop() { echo "FAILED: $1" >&2; wineserver -k 2>/dev/null; exit 1; }

rm -rf "$work" && mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$root/tools/wine-prefix.sh" "$WINEPREFIX" || stop "creating the Wine prefix"

# A package of the next version from the same station folder.
IFS=. read -r major minor patch <<<"$version"
next=$major.$minor.$((patch + 1))
company=$(msiinfo export "$msi" Property | tr -d "\r" | awk -F'\t' '$1 == "Manufacturer" { print $2 }')
product=$(msiinfo export "$msi" Property | tr -d "\r" | awk -F'\t' '$1 == "ProductName" { print $2 }')
next_msi=$work/Tesvar-x64-$next.msi
bash "$root/installer/build-msi.sh" "$(dirname "$msi")/TesvarStation" x64 "$next" "$company" "$product" "$next_msi" \
  "$(dirname "$msi")/installer/station_running_check.dll" "$(dirname "$msi")/installer/settings_merge_action.dll" \
  "$(dirname "$msi")/installer/data_folder_action.dll" >/dev/null ||
  stop "building the package of version $next"

drive=$WINEPREFIX/drive_c
dir="$drive/Program Files/Tesvar"
# The package is for all users (ALLUSERS=1); Wine's installer puts the
# Start-menu folder into the installing user's menu all the same.
shortcut() { ls "$drive"/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Tesvar/*.lnk \
  "$drive"/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Tesvar/*.lnk 2>/dev/null; }
arp() {  # the value $1 of the package's entry under installed programs
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk -v name="$product" -v key="$1" '
      /^HKEY/ { entry = $0; next }
      { sub(/^ +/, ""); n = split($0, part, /    /); value[entry, part[1]] = part[3]
        if (part[1] == "DisplayName" && part[3] == name) found[entry] = 1 }
      END { for (e in found) print value[e, key] }'
}
msiexec_rc() { wine msiexec "$@"; local rc=$?; wineserver -w; return $rc; }

echo "== a link in place of the records' folder stops the installation"
# A standard user may make %ProgramData%\Tesvar before the installation, as a
# link to a service's folder. Wine 8 cannot make a junction; a Unix symbolic
# link is what it shows as a reparse point.
service="$drive/service-folder"
mkdir -p "$service" "$drive/ProgramData" && echo "service" >"$service/service.ini"
ln -s "$service" "$drive/ProgramData/Tesvar"
wine msiexec /i "$msi" /qn /l*v "$(winepath -w "$work/link-install.log" 2>/dev/null)"
link_rc=$?
wineserver -w
# A deferred action's failure ends the installation: 1603, whose low byte is 67.
check "installing over a linked records' folder fails with 1603 (exit $link_rc)" test "$link_rc" -eq $((1603 % 256))
check "the refusal names the link" \
  grep -q "Stopped: .*ProgramData\\\\Tesvar is a link (a junction or a symbolic link) to another place" "$work/link-install.log"
check "nothing was made where the link leads" test "$(ls -A "$service")" = "service.ini"
check "the installation was rolled back" test ! -e "$dir/Tesvar.exe"
rm "$drive/ProgramData/Tesvar"

echo "== a default install: the station without the simulated bench"
check "default install exits 0" msiexec_rc /i "$msi" /qn /l*v "$(winepath -w "$work/default-install.log" 2>/dev/null)"
# Wine neither keeps nor enforces a folder's rights: the folder and the
# action's own word that it gave them are what can be seen here (the
# rights it sets are read back in wine.UnfollowedWrites where kept).
check "the records' folder is made" test -d "$drive/ProgramData/Tesvar"
check "the installer gave the local Users group modify rights on it" \
  grep -q "Tesvar data folder: .*: modify rights for the local Users group" "$work/default-install.log"
check "Tesvar.exe installed" test -f "$dir/Tesvar.exe"
check "ZSystem holds its read-me" test -f "$dir/ZSystem/ReadMe.txt"
check "no simulated library without the feature" test ! -e "$dir/ZSystem/Brevant.dll"
check "uninstall exits 0" msiexec_rc /x "$msi" /qn
check "program folder gone" test ! -e "$dir"

echo "== an upgrade from the previous version's shape merges Setting.ini"
if [ "$patch" -gt 0 ]; then previous=$major.$minor.$((patch - 1))
elif [ "$minor" -gt 0 ]; then previous=$major.$((minor - 1)).99
else previous=$((major - 1)).99.99; fi
ini_tool() { python3 "$root/tests/install/setting_ini_tool.py" "$@"; }
shipped="$(dirname "$msi")/TesvarStation/Setting.ini"
previous_station=$work/previous-station
rm -rf "$previous_station" && cp -r "$(dirname "$msi")/TesvarStation" "$previous_station"
ini_tool previous "$shipped" "$previous_station/Setting.ini" && cp "$previous_station/Setting.ini" "$previous_station/Setting.shipped.ini"
previous_msi=$work/Tesvar-x64-$previous.msi
bash "$root/installer/build-msi.sh" "$previous_station" x64 "$previous" "$company" "$product" "$previous_msi" \
  "$(dirname "$msi")/installer/station_running_check.dll" "$(dirname "$msi")/installer/settings_merge_action.dll" \
  "$(dirname "$msi")/installer/data_folder_action.dll" >/dev/null ||
  stop "building the package of version $previous"
check "install $previous exits 0" msiexec_rc /i "$previous_msi" /qn ADDLOCAL=ALL
ini_tool edit "$dir/Setting.ini"
cp "$dir/Setting.ini" "$work/edited-setting.ini"
check "upgrade to $version exits 0" msiexec_rc /i "$msi" /qn ADDLOCAL=ALL
check "the upgraded Setting.ini has every shipped key, every old line in its place, its encoding" \
  ini_tool check-upgraded "$work/edited-setting.ini" "$dir/Setting.ini" "$shipped"
check "the edited title is kept" grep -q "IDS_TITLE=Bench 7 station" <(iconv -f UTF-16 -t UTF-8 "$dir/Setting.ini")
check "the backup Setting.ini.$previous.bak holds the old file" cmp -s "$dir/Setting.ini.$previous.bak" "$work/edited-setting.ini"
# Records that cannot be opened (a folder where the file belongs): the
# station shows the new records message, as text rather than as its key.
mkdir -p "$drive/ProgramData/Tesvar/Production.db"
(cd "$dir" && exec wine Tesvar.exe) &
wine "$press" --timeout 20 >/dev/null 2>&1
sleep 2
import -window root "$work/upgraded-records-message.png"
wineserver -k 2>/dev/null; wineserver -w; wait
rmdir "$drive/ProgramData/Tesvar/Production.db"
check "uninstall $version exits 0" msiexec_rc /x "$msi" /qn
check "the uninstall took the backup with the program folder" test ! -e "$dir"
check "install $previous unedited exits 0" msiexec_rc /i "$previous_msi" /qn ADDLOCAL=ALL
check "upgrade of the unedited file exits 0" msiexec_rc /i "$msi" /qn ADDLOCAL=ALL
check "the unedited Setting.ini ends key for key equal to the shipped one" ini_tool same-keys "$dir/Setting.ini" "$shipped"
check "uninstall exits 0" msiexec_rc /x "$msi" /qn

echo "== install with the simulated bench (version $version)"
check "install exits 0" msiexec_rc /i "$msi" /qn ADDLOCAL=ALL
for f in Tesvar.exe TesvarGang.exe Setting.ini DefaultSetting.wqf Images/OK.bmp Packages/QFN32.bmp ZSystem/ReadMe.txt \
         ZSystem/Ordalis.dll ZSystem/Brevant.dll ZSystem/Olvo.dll ZSystem/SimWorld.ini; do
  check "installed $f" test -f "$dir/$f"
done
for f in "$(dirname "$msi")"/TesvarStation/Manual/*.pdf; do
  [ -e "$f" ] && check "installed Manual/$(basename "$f")" test -f "$dir/Manual/$(basename "$f")"
done
check "Start-menu shortcut" grep -q "Tesvar station.lnk" <(shortcut)
check "Start-menu shortcut of the gang window" grep -q "Tesvar gang programming.lnk" <(shortcut)
check "installed programs show version $version" test "$(arp DisplayVersion)" = "$version"
check "installed programs show the maker $company" test "$(arp Publisher)" = "$company"

echo "== the installed station programs a chip"
(cd "$dir" && exec wine Tesvar.exe) &
station_pid=$!
station_out=$(wine "$press" --timeout 90)
station_rc=$?
sleep 1
import -window root "$work/installed-station.png"
check "the installed station programmed a chip (status: $station_out)" test "$station_rc" -eq 0

echo "== a package installed over the running station changes nothing"
before=$(md5sum "$dir/Tesvar.exe")
wine msiexec /i "$next_msi" /qn ADDLOCAL=ALL /l*v "$(winepath -w "$work/over-running.log" 2>/dev/null)"
over_rc=$?
# The custom action's refusal ends the installation as the user's choice:
# ERROR_INSTALL_USEREXIT, 1602, which reaches this shell as its low byte, 66.
# Any other failure is not the refusal.
check "installing over the running station is refused with 1602 (exit $over_rc)" test "$over_rc" -eq $((1602 % 256))
check "the refusal is the station check's, naming Tesvar.exe" \
  grep -q "Stopped: The Tesvar station is running (.*Tesvar\.exe)" "$work/over-running.log"
check "Tesvar.exe untouched" test "$(md5sum "$dir/Tesvar.exe")" = "$before"
check "installed programs still show version $version" test "$(arp DisplayVersion)" = "$version"
# Alive, not pressed again: a second chip with the same serial number would
# (rightly) stop at the serial guard's question. The process this script
# started, not any Tesvar.exe of the machine.
check "the station this test started still runs" grep -q 'Tesvar\.exe' "/proc/$station_pid/cmdline"
wineserver -k 2>/dev/null; wineserver -w; wait

check "TesvarCmd.exe is installed" test -f "$dir/TesvarCmd.exe"
cmd_version=$(cd "$dir" && wine TesvarCmd.exe --version 2>&1 | tr -d '\r')
check "TesvarCmd --version names $version ($cmd_version)" grep -q "$version" <<<"$cmd_version"

echo "== upgrade to $next keeps an edited Setting.ini"
printf '; edited on this bench\r\n' | iconv -f UTF-8 -t UTF-16LE >>"$dir/Setting.ini"
mkdir -p "$drive/ProgramData/Tesvar"
echo "records of this bench" >"$drive/ProgramData/Tesvar/Production.db"
check "upgrade exits 0" msiexec_rc /i "$next_msi" /qn ADDLOCAL=ALL
check "the edited Setting.ini is kept" grep -q "edited on this bench" <(iconv -f UTF-16 -t UTF-8 "$dir/Setting.ini")
check "Tesvar.exe replaced by the new version's" cmp -s "$dir/Tesvar.exe" "$(dirname "$msi")/TesvarStation/Tesvar.exe"
check "the simulated bench still installed" test -f "$dir/ZSystem/Brevant.dll"
check "installed programs show version $next" test "$(arp DisplayVersion)" = "$next"
check "one entry under installed programs" test "$(arp DisplayVersion | wc -l)" -eq 1

echo "== uninstall"
check "uninstall exits 0" msiexec_rc /x "$next_msi" /qn
check "program folder gone" test ! -e "$dir"
check "Start-menu shortcut gone" test -z "$(shortcut)"
check "production records kept" test -f "$drive/ProgramData/Tesvar/Production.db"
check "no entry under installed programs" test -z "$(arp DisplayVersion)"

wineserver -k 2>/dev/null
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed; screenshot: $work/installed-station.png"
