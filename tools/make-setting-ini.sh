#!/usr/bin/env bash
# Writes Setting.ini as GetPrivateProfileStringW reads all three languages:
# UTF-16LE with a byte-order mark and CRLF line ends.
#   tools/make-setting-ini.sh <utf8-source> <target>
set -euo pipefail
{ printf '\xff\xfe'; sed 's/\r$//; s/$/\r/' "$1" | iconv -f UTF-8 -t UTF-16LE; } > "$2.tmp"
mv "$2.tmp" "$2"
