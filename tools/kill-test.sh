#!/usr/bin/env bash
# Kills the station (window and TesvarCmd in turn) at random moments of its
# runs and checks records, counts and the writer's log after each restart.
#   tools/kill-test.sh [kills] [seed]   (default 50 kills)
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash tools/fault-run.sh kill_test "${1:-50}" ${2:+"$2"}
