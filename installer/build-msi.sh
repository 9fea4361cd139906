#!/usr/bin/env bash
# Builds the station's Windows Installer package from an assembled station
# folder with wixl:
#   installer/build-msi.sh <station-dir> <x64|x86> <version> <manufacturer> <product> <out.msi> <check.dll> <merge.dll> <folder.dll>
# <check.dll> is the custom action that refuses to go on while the station runs,
# <merge.dll> the one that brings an upgraded Setting.ini forward, <folder.dll>
# the one that makes %ProgramData%\Tesvar writable by every operator.
# The file list is generated from the folder at build time, so the package
# holds what the folder holds (TesvarCmd.exe once it is there, the guides).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
station=$(cd "$1" && pwd) arch=$2 version=$3 manufacturer=$4 product=$5
out=$(realpath -m "$6") check=$(realpath "$7") merge=$(realpath "$8") folder=$(realpath "$9")
work=$(dirname "$out")/installer-$arch
mkdir -p "$work"

case $arch in
  x64) upgrade=0b6f3d2e-58a1-4c7e-9d24-6e1a7f30c851 shortcut=c4a91e03-2f6d-4b58-a7e2-95d0b3c61f2a ;;
  x86) upgrade=7d25c8f1-0e4b-4a93-b6f7-2c8e1d5a9b30 shortcut=e1b7a4c9-63d2-4f05-8a1e-4b9c2d7f0e68 ;;
  *) echo "build-msi: unknown architecture $arch" >&2; exit 2 ;;
esac

cd "$station"
python3 "$here/make-file-list.py" "$station" "$arch" "$here/ZSystem-ReadMe.txt" "$work/StationFiles.wxi"
wixl -a "$arch" -o "$out.tmp" \
  -D Version="$version" -D Arch="$arch" -D Manufacturer="$manufacturer" -D ProductName="$product" \
  -D UpgradeCode="$upgrade" -D ShortcutGuid="$shortcut" -D StationDir=. \
  -I "$work" -D FileList=StationFiles.wxi -D MainComponents=StationFiles-main.wxi \
  -D BenchComponents=StationFiles-bench.wxi -D Icon="$(realpath --relative-to=. "$here/../src/res/Tesvar.ico")" \
  -D RunningCheck="$(realpath --relative-to=. "$check")" -D SettingsMerge="$(realpath --relative-to=. "$merge")" \
  -D DataFolder="$(realpath --relative-to=. "$folder")" \
  "$here/Tesvar.wxs"

# What wixl cannot say: Setting.ini is never overwritten once installed
# (NeverOverwrite, 128, beside the 64-bit flag wixl sets), and an older
# version is removed after this one is installed, so that the kept
# Setting.ini is shared by both rather than removed with the old product.
attributes=128
[ "$arch" = x64 ] && attributes=$((128 + 256))
msibuild "$out.tmp" -q "UPDATE Component SET Attributes = $attributes WHERE Component = 'SettingIni'"
msibuild "$out.tmp" -q "UPDATE InstallExecuteSequence SET Sequence = 6650 WHERE Action = 'RemoveExistingProducts'"
# The running-station check runs at once, before the script of changes
# (type 1: a library from the Binary table, immediate; wixl makes it deferred).
msibuild "$out.tmp" -q "UPDATE \`CustomAction\` SET \`Type\` = 1 WHERE \`Action\` = 'CheckStationClosed'"
# The merge's preparation reads the installer's properties (immediate); the
# merge itself, and the removal of its backups when the station is removed,
# write into the program folder with the installer's rights (type 3073:
# deferred, 1024, without impersonation, 2048).
msibuild "$out.tmp" -q "UPDATE \`CustomAction\` SET \`Type\` = 1 WHERE \`Action\` = 'PrepareSettingsMerge'"
msibuild "$out.tmp" -q "UPDATE \`CustomAction\` SET \`Type\` = 3073 WHERE \`Action\` = 'MergeSettings'"
msibuild "$out.tmp" -q "UPDATE \`CustomAction\` SET \`Type\` = 3073 WHERE \`Action\` = 'RemoveSettingsBackups'"
msibuild "$out.tmp" -q "UPDATE \`CustomAction\` SET \`Type\` = 3073 WHERE \`Action\` = 'ShareStationDataFolder'"
# wixl numbers two actions placed before the same one unpredictably: the
# running-station check first, then the merge's preparation, both once the
# folders are known (CostFinalize, 1000) and before InstallValidate (1400).
msibuild "$out.tmp" -q "UPDATE InstallExecuteSequence SET Sequence = 1201 WHERE Action = 'CheckStationClosed'"
msibuild "$out.tmp" -q "UPDATE InstallExecuteSequence SET Sequence = 1202 WHERE Action = 'PrepareSettingsMerge'"
# The merge's backups go just before the station's files, so that the
# program folder is empty when the installer removes it.
msibuild "$out.tmp" -q "UPDATE InstallExecuteSequence SET Sequence = 3499 WHERE Action = 'RemoveSettingsBackups'"
# The simulated writer's chip log and the lock files of the writers it held
# open go with the bench (wixl has no RemoveFile).
msibuild "$out.tmp" -q "INSERT INTO \`RemoveFile\` (\`FileKey\`, \`Component_\`, \`FileName\`, \`DirProperty\`, \`InstallMode\`) \
  VALUES ('RemoveSimChipLog', 'Bench_SimWorld_ini', 'SimChipLog.txt', 'ZSYSTEMDIR', 2)"
# Wine's installer does not expand the wildcard: the shipped world's writers
# are named as well.
for lock in '*' Bench1 Bench2; do
  key=RemoveSimWriterLock$(echo "$lock" | tr -d '*')
  msibuild "$out.tmp" -q "INSERT INTO \`RemoveFile\` (\`FileKey\`, \`Component_\`, \`FileName\`, \`DirProperty\`, \`InstallMode\`) \
    VALUES ('$key', 'Bench_SimWorld_ini', 'SimWriter.$lock.lock', 'ZSYSTEMDIR', 2)"
done
mv "$out.tmp" "$out"
echo "build-msi: $out"
