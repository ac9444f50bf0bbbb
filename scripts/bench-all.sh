#!/usr/bin/env bash
# Every performance figure of the project in one run, each beside its target, ending in one
# summary table (figure, value, target, met or MISSED):
#   - the engine against memcpy on the same corpus (bench/engine_bench);
#   - vyn-convert against GNU expand and unexpand, whole processes (bench/cli.sh);
#   - the real window on a 100 MB file of real source text: opened, converted, shown and painted;
#     each option change; a scroll step against the same on a 100 KB file; peak memory
#     (bench/window_bench, on the offscreen platform);
#   - the same file in a read-only QPlainTextEdit, the usual Qt way, for comparison
#     (bench/viewer_baseline);
#   - the time from start to the real program's window on screen under Xvfb (bench/window_start);
#   - the 1 GB files: vyn-convert beside cat with its peak memory, and the window opening,
#     converting and scrolling one (bench/run-large.sh);
#   - project walks: --check --editorconfig over a large git tree beside ripgrep, the default jobs
#     beside -j 1, and -i over 7,000 files beside --check (bench/run-walk.sh).
# The corpus is made once from the installed headers (bench/make-corpus.sh) and kept in
# <build-dir>/bench-data. Figures are noisy while the machine is busy: the load average is shown.
# Exits 0 when every target is met, 1 otherwise.
# Usage: scripts/bench-all.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench-all.sh <build-dir>}" && pwd)
jobs=${JOBS:-2}
export LC_ALL=C

echo "== building the benchmarks"
cmake --build "$build" -j "$jobs" --target vyn vyn-convert engine_bench window_bench \
    viewer_baseline window_start | grep -v -E '^\[[0-9]+/[0-9]+\]|^ninja: no work to do' || true
for program in src/app/vyn src/cli/vyn-convert bench/engine_bench bench/window_bench \
    bench/viewer_baseline bench/window_start; do
    [ -x "$build/$program" ] || { echo "bench-all: $build/$program was not built" >&2; exit 2; }
done

"$root/bench/prepare-data.sh" "$build"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "machine: $(nproc) cores, load average $load_before"

VYN_BENCH_RESULTS=$(mktemp "${TMPDIR:-/tmp}/vyn-bench.XXXXXX")
VYN_BENCH_ROWS=$(mktemp "${TMPDIR:-/tmp}/vyn-bench-rows.XXXXXX")
export VYN_BENCH_RESULTS VYN_BENCH_ROWS
trap 'rm -f "$VYN_BENCH_RESULTS" "$VYN_BENCH_ROWS"' EXIT
for run in run-engine run-cli run-window run-large run-walk; do
    "$root/bench/$run.sh" "$build"
done

. "$root/bench/summary.sh"
print_summary "$load_before"
