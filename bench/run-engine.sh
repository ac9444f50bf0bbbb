#!/usr/bin/env bash
# One section of `make bench`: the engine against memcpy on the same corpus (bench/engine_bench), on
# the widest path the processor has and then on each path alone (wide, AVX2, baseline).
# Reads the inputs bench/prepare-data.sh made; appends its figures to the summary (bench/summary.sh).
# Usage: bench/run-engine.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-engine.sh <build-dir>}" && pwd)
. "$root/bench/inputs.sh"
# shellcheck source=bench/summary.sh
. "$root/bench/summary.sh"

# The figures of one run of engine_bench, as "<prefix>_<mode>_w<width> <share of memcpy>" lines and
# the rates beside them.
engine_figures() {
    awk -v prefix="$1" '/of_memcpy=/ {
            split($1, name, "/"); width = $1; sub(/.*width:/, "", width)
            for (i = 1; i <= NF; ++i) if ($i ~ /^of_memcpy=/) { split($i, kv, "="); share = kv[2] }
            print prefix "_" name[1] "_w" width, share
            for (i = 1; i <= NF; ++i) if ($i ~ /^(engine|memcpy)_GBps=/) {
                split($i, kv, "="); print kv[1] "_" prefix "_" name[1] "_w" width, kv[2] }
         }'
}
# The worse of widths 4 and 8 for one mode, in percent of memcpy (empty when not measured).
worse_percent() {
    local worst="" share width
    for width in 4 8; do
        share=$(value "$1_$2_w$width")
        [ -n "$share" ] || continue
        if [ -z "$worst" ] || awk -v a="$share" -v b="$worst" 'BEGIN { exit !(a < b) }'; then
            worst=$share
        fi
    done
    [ -z "$worst" ] || awk -v s="$worst" 'BEGIN { printf "%.1f", s * 100 }'
}
modes="Expand ExpandStrip Compress CompressTruncate"

echo "== engine beside memcpy (bench/engine_bench), the widest path this processor has"
engine_out=$("$build/bench/engine_bench" "$corpus" --benchmark_min_time=0.5 2>&1)
echo "$engine_out"
engine_figures engine <<<"$engine_out" >>"$results"
echo
for mode in $modes; do
    row "engine $mode (worse of widths 4, 8)" "$(worse_percent engine "$mode")" "%" \
        ">= 35 % of memcpy" at-least 35
done

# Each path on its own, beside its target: the wide path (AVX-512 with VBMI2) must keep its
# lead, the AVX2 path (most laptops) and the baseline (any x86-64) must reach 40 %. A path the
# processor lacks gets a note instead.
widest=$(grep -o '[a-z0-9]* path' <<<"$engine_out" | head -n 1 | cut -d' ' -f1)
for path in wide avx2 baseline; do
    if [ "$path" = wide ]; then
        [ "$widest" = wide ] && path_out=$engine_out || path_out=""
        target=45
    else
        echo "== engine beside memcpy, $path path (VYN_ENGINE_INSTRUCTIONS=$path)"
        path_out=$(VYN_ENGINE_INSTRUCTIONS=$path "$build/bench/engine_bench" "$corpus" \
            --benchmark_min_time=0.5 2>&1)
        echo "$path_out"
        echo
        target=40
        # A processor without the path runs a narrower one: that is no figure of this path.
        grep -q " $path path" <<<"$path_out" || path_out=""
    fi
    if [ -z "$path_out" ]; then
        note "engine $path path" "none" "" "this processor lacks it"
        continue
    fi
    engine_figures "engine_$path" <<<"$path_out" >>"$results"
    for mode in $modes; do
        row "engine $path path: $mode" "$(worse_percent "engine_$path" "$mode")" "%" \
            ">= $target % of memcpy, worse of w4/w8" at-least "$target"
    done
done
