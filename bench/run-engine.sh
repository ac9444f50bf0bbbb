#!/usr/bin/env bash
# One section of `make bench`: the engine against memcpy on the same corpus (bench/engine_bench).
# Reads the inputs bench/prepare-data.sh made; appends its figures to the summary (bench/summary.sh).
# Usage: bench/run-engine.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-engine.sh <build-dir>}" && pwd)
. "$root/bench/inputs.sh"
# shellcheck source=bench/summary.sh
. "$root/bench/summary.sh"

echo "== engine beside memcpy (bench/engine_bench)"
engine_out=$("$build/bench/engine_bench" "$corpus" --benchmark_min_time=0.5 2>&1)
echo "$engine_out"
awk '/of_memcpy=/ {
            split($1, name, "/"); width = $1; sub(/.*width:/, "", width)
            for (i = 1; i <= NF; ++i) if ($i ~ /^of_memcpy=/) { split($i, kv, "="); share = kv[2] }
            print "engine_" name[1] "_w" width, share
            for (i = 1; i <= NF; ++i) if ($i ~ /^(engine|memcpy)_GBps=/) {
                split($i, kv, "="); print kv[1] "_" name[1] "_w" width, kv[2] }
         }' <<<"$engine_out" >>"$results"
echo
for mode in Expand ExpandStrip Compress CompressTruncate; do
    worst=""
    for width in 4 8; do
        share=$(value "engine_${mode}_w$width")
        [ -n "$share" ] || continue
        if [ -z "$worst" ] || awk -v a="$share" -v b="$worst" 'BEGIN { exit !(a < b) }'; then
            worst=$share
        fi
    done
    percent=$([ -n "$worst" ] && awk -v s="$worst" 'BEGIN { printf "%.1f", s * 100 }' || true)
    row "engine $mode (worse of widths 4, 8)" "$percent" "%" ">= 35 % of memcpy" at-least 35
done

