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
#   - the time from start to the real program's window on screen under Xvfb (bench/window_start).
# The corpus is made once from the installed headers (bench/make-corpus.sh) and kept in
# <build-dir>/bench-data. Figures are noisy while the machine is busy: the load average is shown.
# Exits 0 when every target is met, 1 otherwise.
# Usage: scripts/bench-all.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench-all.sh <build-dir>}" && pwd)
data=$build/bench-data
jobs=${JOBS:-2}
export LC_ALL=C

megabytes=100
size=$((megabytes * 1024 * 1024))
small_size=$((100 * 1024))

echo "== building the benchmarks"
cmake --build "$build" -j "$jobs" --target vyn vyn-convert engine_bench window_bench \
    viewer_baseline window_start | grep -v -E '^\[[0-9]+/[0-9]+\]|^ninja: no work to do' || true
for program in src/app/vyn src/cli/vyn-convert bench/engine_bench bench/window_bench \
    bench/viewer_baseline bench/window_start; do
    [ -x "$build/$program" ] || { echo "bench-all: $build/$program was not built" >&2; exit 2; }
done

echo "== corpus"
mkdir -p "$data"
corpus=$data/corpus-$megabytes
if [ ! -s "$corpus" ] || [ ! -s "$corpus.tabs" ]; then
    "$root/bench/make-corpus.sh" "$corpus" "$megabytes"
fi
# The window's file: the tabbed corpus (real source with its indentation in tabs, what the
# program's default direction expands) made up to exactly 100 MB with its own beginning, and
# its first 100 KB for the scroll comparison.
big=$data/window-$megabytes.src
small=$data/window-100k.src
if [ ! -s "$big" ] || [ "$(stat -c %s "$big")" -ne "$size" ]; then
    tabbed=$(stat -c %s "$corpus.tabs")
    { cat "$corpus.tabs"; head -c $((size > tabbed ? size - tabbed : 0)) "$corpus.tabs"; } |
        head -c "$size" >"$big"
    head -c "$small_size" "$big" >"$small"
fi
[ -s "$small" ] || head -c "$small_size" "$big" >"$small"
# The files come from the page cache in every measurement, as a file just saved or opened does.
cat "$corpus" "$corpus.tabs" "$big" "$small" >/dev/null
echo "window file: $big ($(stat -c %s "$big") bytes), $small ($(stat -c %s "$small") bytes)"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "machine: $(nproc) cores, load average $load_before"

# Results, one "name value" per line, and the rows of the summary.
results=$(mktemp "${TMPDIR:-/tmp}/vyn-bench.XXXXXX")
rows=$(mktemp "${TMPDIR:-/tmp}/vyn-bench-rows.XXXXXX")
trap 'rm -f "$results" "$rows"' EXIT
value() { awk -v k="$1" '$1 == k { v = $2 } END { print v }' "$results"; }
# row <figure> <value> <unit> <target text> <at-most|at-least> <limit>
missed=0
row() {
    local verdict
    if [ -z "$2" ]; then
        verdict=MISSED
    elif awk -v v="$2" -v l="$6" -v d="$5" 'BEGIN { exit !(d == "at-most" ? v <= l : v >= l) }'; then
        verdict=met
    else
        verdict=MISSED
    fi
    [ "$verdict" = met ] || missed=$((missed + 1))
    [ "$3" != s ] || [ -z "$2" ] || set -- "$1" "$(printf '%.3f' "$2")" "${@:3}"
    printf '%-48s %10s %-3s %-36s %s\n' "$1" "${2:-none}" "$3" "$4" "$verdict" >>"$rows"
}
note() { printf '%-48s %10s %-3s %-36s %s\n' "$1" "$2" "$3" "$4" "-" >>"$rows"; }

echo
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
    case $mode in
        Expand*) row "engine $mode (worse of widths 4, 8)" "$percent" "%" ">= 30 % of memcpy" at-least 30 ;;
        *) row "engine $mode (worse of widths 4, 8)" "$percent" "%" ">= 15 % of memcpy" at-least 15 ;;
    esac
done

echo
echo "== vyn-convert beside GNU expand and unexpand (bench/cli.sh)"
cli_out=$(VYN_BENCH_DIR=$data "$root/bench/cli.sh" "$build/src/cli/vyn-convert" "$megabytes")
echo "$cli_out"
expand_ratio=$(awk '/^expanding:/ { sub(/x$/, "", $2); print $2 }' <<<"$cli_out")
unexpand_ratio=$(awk '/^compressing:/ { sub(/x$/, "", $2); print $2 }' <<<"$cli_out")
row "vyn-convert --to-spaces vs expand -t 8" "$expand_ratio" "x" ">= 5 x" at-least 5
row "vyn-convert --to-tabs vs unexpand -a -t 8" "$unexpand_ratio" "x" ">= 10 x" at-least 10

echo
echo "== the window on the 100 MB file (bench/window_bench, offscreen)"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/vyn-bench-xdg.XXXXXX")}
# Three processes, each opening the file once: the median counts, as the first pays for memory
# the system has not handed out before.
opens=()
peaks=()
for run in 1 2 3; do
    out=$("$build/bench/window_bench" open "$big")
    echo "$out" | sed "s/^/open $run: /"
    opens+=("$(awk '$1 == "open_wall_s" { print $2 }' <<<"$out")")
    peaks+=("$(awk '$1 == "open_peak_mb" { print $2 }' <<<"$out")")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
maximum() { printf '%s\n' "$@" | sort -g | tail -n 1; }
open_s=$(median "${opens[@]}")
peak_mb=$(maximum "${peaks[@]}")
row "window: open+convert+show+paint 100 MB" "$open_s" "s" "<= 0.5 s (median of 3)" at-most 0.5
memory_limit=$((5 * megabytes + 100))
row "window: peak memory (ru_maxrss, worst of 3)" "$(printf '%.0f' "$peak_mb")" "MB" "<= $memory_limit MB (5 x file + 100)" at-most "$memory_limit"

out=$("$build/bench/window_bench" options "$big")
echo "$out"
echo "$out" >>"$results"
for change in strip width direction truncate direction_back width_back; do
    row "window: option change $change" "$(value "option_${change}_wall_s")" "s" "<= 0.3 s" at-most 0.3
done
note "window: peak memory, open and six changes" "$(printf '%.0f' "$(value options_peak_mb)")" "MB" ""

out=$("$build/bench/window_bench" scroll "$small" "$big")
echo "$out"
echo "$out" >>"$results"
note "window: scroll step, 100 KB file (median)" "$(awk -v s="$(value scroll_small_s)" 'BEGIN { printf "%.2f", s * 1000 }')" "ms" ""
note "window: scroll step, 100 MB file (median)" "$(awk -v s="$(value scroll_big_s)" 'BEGIN { printf "%.2f", s * 1000 }')" "ms" ""
row "window: scroll step 100 MB / 100 KB" "$(awk -v r="$(value scroll_ratio)" 'BEGIN { printf "%.2f", r }')" "x" "<= 2 x" at-most 2

echo
echo "== the same file in a read-only QPlainTextEdit (bench/viewer_baseline)"
baseline_limit=${VYN_BASELINE_SECONDS:-240}
if out=$(timeout "$baseline_limit" "$build/bench/viewer_baseline" "$big"); then
    echo "$out"
    echo "$out" >>"$results"
    baseline_s=$(value baseline_open_wall_s)
    baseline_mb=$(value baseline_open_peak_mb)
    note "QPlainTextEdit baseline: open+paint 100 MB" "$(printf '%.2f' "$baseline_s")" "s" \
        "ours $(printf '%.2f' "$open_s") s: $(awk -v a="$baseline_s" -v b="$open_s" 'BEGIN { printf "%.0f", a / b }') x faster"
    note "QPlainTextEdit baseline: peak memory" "$(printf '%.0f' "$baseline_mb")" "MB" \
        "ours $(printf '%.0f' "$peak_mb") MB: $(awk -v a="$baseline_mb" -v b="$peak_mb" 'BEGIN { printf "%.1f", a / b }') x less"
else
    echo "viewer_baseline did not finish within $baseline_limit s"
    note "QPlainTextEdit baseline: open+paint 100 MB" "> $baseline_limit" "s" "did not finish"
fi

echo
echo "== start to window on screen (bench/window_start under Xvfb)"
unset QT_QPA_PLATFORM
version=$(sed -n 's/^project(Vyn VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
start_out=$(xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    env QT_QPA_PLATFORM=xcb "$build/bench/window_start" "Vyn v$version" 5 "$build/src/app/vyn" ||
    true)
echo "$start_out"
echo "$start_out" >>"$results"
row "window on screen after start (median of 5)" "$(value start_median_s)" "s" "<= 0.3 s" at-most 0.3
note "window on screen after start (first run)" "$(printf '%.3f' "$(value start_first_s)")" "s" ""

echo
echo "== summary ($(nproc) cores; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after)"
printf '%-48s %10s %-3s %-36s %s\n' "figure" "value" "" "target" "verdict"
cat "$rows"
if [ "$missed" -eq 0 ]; then
    echo "every target met"
else
    echo "$missed target(s) missed"
fi
[ "$missed" -eq 0 ]
