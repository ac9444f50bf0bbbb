#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time each, starting from a copy of the
# seed corpus in a temporary folder (the seeds in the tree never change). Exits non-zero when a
# target finds a failing input, after printing where the input was kept.
# Each target runs once on each path of the engine (VYN_ENGINE_INSTRUCTIONS: the widest the
# processor has, then avx2, then baseline; a path the processor lacks falls back to a narrower
# one), sharing the target's seconds; VYN_FUZZ_ENGINE_PATHS="baseline" (say) fuzzes only those.
# Usage: scripts/fuzz-run.sh <fuzz-build-dir> <seconds-per-target>
set -euo pipefail
build=${1:?usage: fuzz-run.sh <fuzz-build-dir> <seconds-per-target>}
seconds=${2:?usage: fuzz-run.sh <fuzz-build-dir> <seconds-per-target>}
here=$(cd "$(dirname "$0")/.." && pwd)
seeds="$here/fuzz/corpus"

mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz-run: no fuzz targets in $build/fuzz (configure with -DVYN_FUZZ=ON under clang)" >&2
    exit 2
fi

read -r -a paths <<<"${VYN_FUZZ_ENGINE_PATHS:-widest avx2 baseline}"
share=$((seconds / ${#paths[@]}))
[ "$share" -ge 1 ] || share=1

work=$(mktemp -d "${TMPDIR:-/tmp}/vyn-fuzz.XXXXXX")
status=0
for target in "${targets[@]}"; do
    for path in "${paths[@]}"; do
        name=$(basename "$target")-$path
        mkdir -p "$work/$name/corpus" "$work/$name/findings"
        cp "$seeds"/* "$work/$name/corpus/"
        # "widest" is no value the engine knows: it takes the widest path the processor has.
        if VYN_ENGINE_INSTRUCTIONS=$path "$target" -max_total_time="$share" -timeout=10 \
            -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$work/$name/findings/" \
            "$work/$name/corpus" >"$work/$name/log" 2>&1; then
            runs=$(grep -o 'Done [0-9]* runs' "$work/$name/log" | tail -n 1 || true)
            echo "fuzz-run: $name: no finding in ${share}s (${runs:-no summary})"
        else
            echo "fuzz-run: $name FOUND A FAILING INPUT; log and input kept in $work/$name" >&2
            tail -n 30 "$work/$name/log" >&2
            status=1
        fi
    done
done
if [ $status -eq 0 ]; then
    rm -rf "$work"
fi
exit $status
