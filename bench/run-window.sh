#!/usr/bin/env bash
# One section of `make bench`: the real window on the 100 MB file (open, option changes, scroll steps, peak
# memory; bench/window_bench, offscreen), the same file in a QPlainTextEdit for comparison
# (bench/viewer_baseline), and the time from start to the window on screen under Xvfb
# (bench/window_start).
# Reads the inputs bench/prepare-data.sh made; appends its figures to the summary (bench/summary.sh).
# Usage: bench/run-window.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-window.sh <build-dir>}" && pwd)
. "$root/bench/inputs.sh"
# shellcheck source=bench/summary.sh
. "$root/bench/summary.sh"

echo "== the window on the 100 MB file (bench/window_bench, offscreen)"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/vyn-bench-xdg.XXXXXX")}
# Each open is a fresh process. First a cold one: the machine left idle for 5 s, so that the
# pages the system hands out are not the ones a run just gave back. Then three warm ones of each
# file, interleaved: the medians count, the 100 MB file's beside the 100 KB file's.
open_of() { awk '$1 == "open_wall_s" { print $2 }' <<<"$1"; }
sleep 5
out=$("$build/bench/window_bench" open "$big")
echo "$out" | sed "s/^/open cold: /"
cold_s=$(open_of "$out")
opens=()
small_opens=()
peaks=()
for run in 1 2 3; do
    out=$("$build/bench/window_bench" open "$small")
    echo "$out" | sed "s/^/open 100 KB $run: /"
    small_opens+=("$(open_of "$out")")
    out=$("$build/bench/window_bench" open "$big")
    echo "$out" | sed "s/^/open $run: /"
    opens+=("$(open_of "$out")")
    peaks+=("$(awk '$1 == "open_peak_mb" { print $2 }' <<<"$out")")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
maximum() { printf '%s\n' "$@" | sort -g | tail -n 1; }
open_s=$(median "${opens[@]}")
small_s=$(median "${small_opens[@]}")
peak_mb=$(maximum "${peaks[@]}")
note "window: open 100 KB (median of 3)" "$(printf '%.3f' "$small_s")" "s" ""
note "window: open+convert+show+paint 100 MB, warm" "$(printf '%.3f' "$open_s")" "s" "median of 3"
note "window: open 100 MB, cold (after 5 s idle)" "$(printf '%.3f' "$cold_s")" "s" ""
row "window: open 100 MB minus 100 KB, warm" "$(awk -v a="$open_s" -v b="$small_s" 'BEGIN { print a - b }')" \
    "s" "<= 0.5 s more than 100 KB" at-most 0.5
row "window: open 100 MB minus 100 KB, cold" "$(awk -v a="$cold_s" -v b="$small_s" 'BEGIN { print a - b }')" \
    "s" "<= 0.5 s more than 100 KB" at-most 0.5
# ru_maxrss in MiB against 2.5 x the file + 40 MiB.
memory_limit=$(awk -v s="$size" 'BEGIN { printf "%.0f", 2.5 * s / 1048576 + 40 }')
row "window: peak memory (ru_maxrss, worst of 3)" "$(printf '%.0f' "$peak_mb")" "MiB" "<= $memory_limit MiB (2.5 x file + 40)" at-most "$memory_limit"

out=$("$build/bench/window_bench" options "$big")
echo "$out"
echo "$out" >>"$results"
for change in strip width direction truncate direction_back width_back; do
    row "window: option change $change" "$(value "option_${change}_wall_s")" "s" "<= 0.05 s" at-most 0.05
done
row "window: option change 100 MB (median of 6)" "$(median_change "$out")" "s" "<= 0.03 s" at-most 0.03
note "window: peak memory, open and six changes" "$(printf '%.0f' "$(value options_peak_mb)")" "MiB" ""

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

