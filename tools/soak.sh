#!/usr/bin/env bash
# The window programs chips for a while under writer chaos (both writers
# plugged and unplugged every few tens of milliseconds); prints the figures
# and fails on a stuck press, a hung window or records that disagree with
# the writer's log. Not part of the test command.
#   tools/soak.sh [minutes] [seed]      (default 10 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash tools/fault-run.sh soak "${1:-10}" ${2:+"$2"}
