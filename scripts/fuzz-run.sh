#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time each, starting from a copy of the
# seed corpus in a temporary folder (the seeds in the tree never change). Exits non-zero when a
# target finds a failing input, after printing where the input was kept.
# The engine takes its wide path where the processor has it; run with
# VYN_ENGINE_INSTRUCTIONS=baseline in the environment to fuzz its baseline path.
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

work=$(mktemp -d "${TMPDIR:-/tmp}/vyn-fuzz.XXXXXX")
status=0
for target in "${targets[@]}"; do
    name=$(basename "$target")
    mkdir -p "$work/$name/corpus" "$work/$name/findings"
    cp "$seeds"/* "$work/$name/corpus/"
    if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -artifact_prefix="$work/$name/findings/" "$work/$name/corpus" \
        >"$work/$name/log" 2>&1; then
        runs=$(grep -o 'Done [0-9]* runs' "$work/$name/log" | tail -n 1 || true)
        echo "fuzz-run: $name: no finding in ${seconds}s (${runs:-no summary})"
    else
        echo "fuzz-run: $name FOUND A FAILING INPUT; log and input kept in $work/$name" >&2
        tail -n 30 "$work/$name/log" >&2
        status=1
    fi
done
if [ $status -eq 0 ]; then
    rm -rf "$work"
fi
exit $status
