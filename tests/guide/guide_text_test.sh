#!/usr/bin/env bash
# Each user guide PDF carries its text in its own script: pdftotext finds
# every chapter title of its language, and none of the titles that only the
# other Chinese script writes that way.
#   tests/guide/guide_text_test.sh <manual-dir>
set -uo pipefail
manual=$1
failures=0

english=("Installing" "Setting.ini" "A shift’s work" "Projects" "Production records" "Line mode" "The command-line station" "Troubleshooting")
simplified=("安装" "Setting.ini 配置文件" "一个班次的工作" "项目" "生产记录" "产线模式" "命令行烧录站" "故障排除")
traditional=("安裝" "Setting.ini 設定檔" "一個班次的工作" "專案" "生產記錄" "產線模式" "命令列燒錄站" "疑難排解")

check_guide() {  # check_guide <language> <own titles name> <foreign titles name>
  local pdf="$manual/UserGuide($1).pdf"
  local -n own=$2 foreign=$3
  local text
  text=$(pdftotext -layout "$pdf" - 2>/dev/null) || { echo "FAILED: $pdf has no text"; failures=$((failures + 1)); return; }
  for title in "${own[@]}"; do
    if grep -qF -- "$title" <<<"$text"; then echo "ok: $1 has \"$title\""; else
      echo "FAILED: $1 lacks \"$title\""; failures=$((failures + 1)); fi
  done
  for title in "${foreign[@]}"; do
    grep -qF -- "$title" <<<"$text" || continue
    grep -qxF -- "$title" < <(printf '%s\n' "${own[@]}") && continue
    echo "FAILED: $1 holds \"$title\" of the other script"; failures=$((failures + 1))
  done
}

check_guide "English" english simplified
check_guide "Simplified Chinese" simplified traditional
check_guide "Traditional Chinese" traditional simplified
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
