#!/usr/bin/env bash
# One fuzz target as a test: replay its kept regression inputs, then fuzz for
# a few seconds from a copy of its seed corpus, so the repository stays as it
# is. Fails on any crash, leak, timeout or broken promise.
# Usage: run-fuzz-test.sh <fuzzer> <name> <tests/fuzz folder> <work folder> <seconds>
set -euo pipefail
fuzzer=$1 name=$2 source=$3 work=$4 seconds=$5

regressions=$source/regressions/$name
if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
  echo "replaying $(ls "$regressions" | wc -l) regression inputs"
  "$fuzzer" -rss_limit_mb=2048 -timeout=5 "$regressions"/*
fi

run=$work/$name
rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
cp "$source/corpus/$name"/* "$run/corpus/"
exec "$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$source/dict/$name.dict" -artifact_prefix="$run/artifacts/" "$run/corpus"
