#!/usr/bin/env bash
# Opens the CSV export in LibreOffice Calc (headless), once with each import
# setting a person may have chosen (comma, semicolon or tab as separator;
# formulas evaluated or not), and writes back every cell as Calc shows it:
# each must hold the text the export wrote, split where that separator splits
# it. Fails on a formula that was evaluated, a code that lost digits, a text
# that became a number.
#   calc-roundtrip.sh CSV_CELLS_SAMPLE WORKDIR
set -euo pipefail
sample=${1:?csv_cells_sample}
work=${2:?work folder}
rm -rf "$work"
mkdir -p "$work/profile"
"$sample" "$work/export.csv"

# Import tokens: separator, quote, UTF-8, first line, column types (standard),
# language, quoted fields as text, detect special numbers, -, -, -, -,
# evaluate formulas. Export: every cell as shown.
export_filter='Text - txt - csv (StarCalc):44,34,76,1,,1033,true,true,true'
status=0
for separator in 44 59 9; do
for import in "false,false,,,,,false" "false,true,,,,,true"; do
  out="$work/out-$separator-${import//,/_}"
  mkdir -p "$out"
  soffice -env:UserInstallation="file://$work/profile" --headless --norestore \
    --infilter="CSV:$separator,34,76,1,,1033,$import" --convert-to "csv:$export_filter" \
    --outdir "$out" "$work/export.csv" >"$out/soffice.log" 2>&1 || { cat "$out/soffice.log"; exit 1; }
  python3 - "$work/export.csv" "$out/export.csv" "$separator,$import" <<'PY' || status=1
import csv, sys
written, shown, setting = sys.argv[1:4]
separator = chr(int(setting.split(",")[0]))
def rows(path, delimiter=","):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f, delimiter=delimiter))
a, b = rows(written, separator), rows(shown)
bad = 0
if len(a) != len(b):
    print(f"[{setting}] {len(a)} rows written, {len(b)} shown"); bad += 1
for r, (x, y) in enumerate(zip(a, b)):
    for c in range(max(len(x), len(y))):
        u = x[c] if c < len(x) else ""
        v = y[c] if c < len(y) else ""
        if u != v:
            print(f"[{setting}] row {r + 1} column {a[0][c] if c < len(a[0]) else c + 1}: wrote {u!r}, Calc shows {v!r}")
            bad += 1
print(f"[{setting}] {sum(len(x) for x in a)} cells compared, {bad} differ")
sys.exit(1 if bad else 0)
PY
done
done
exit $status
