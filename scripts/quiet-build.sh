#!/usr/bin/env bash
# Builds a configured build folder, showing compiler messages but not the progress lines, and
# fails when the build fails.
set -uo pipefail
folder=$1 jobs=$2
log="$folder/build.log"
cmake --build "$folder" -j "$jobs" >"$log" 2>&1
status=$?
grep -v -E '^\[[0-9]+/[0-9]+\] |^ninja: no work to do|^-- ' "$log"
exit $status
