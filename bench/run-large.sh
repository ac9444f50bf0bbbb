#!/usr/bin/env bash
# One section of `make bench`: the 1 GB files. vyn-convert in both directions, and --check (its
# count and gcc rows) and --diff of the file that changes throughout, beside
# `cat FILE > /dev/null` of the same run (best of 3 wall-clock times each), with the peak memory
# of each, which must not grow with the file; then the real window on the 1 GB file: open, convert, show
# and paint (cold and warm), the option changes, scroll steps against the 100 KB file, and the
# peak memory (bench/window_bench, offscreen).
# Reads the inputs bench/prepare-data.sh made; appends its figures to the summary (bench/summary.sh).
# Usage: bench/run-large.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-large.sh <build-dir>}" && pwd)
. "$root/bench/inputs.sh"
# shellcheck source=bench/summary.sh
. "$root/bench/summary.sh"
program=$build/src/cli/vyn-convert

echo "== vyn-convert on 1 GB beside cat"
# shellcheck source=bench/timing.sh
. "$root/bench/timing.sh"
# Both files into the page cache first, as the 100 MB runs have them.
cat "$large_corpus" "$large_corpus.tabs" >/dev/null
cat_tabs=$(best_of_3 cat "$large_corpus.tabs")
spaces=$(best_of_3 "$program" --to-spaces -w 8 "$large_corpus.tabs")
cat_spaces=$(best_of_3 cat "$large_corpus")
tabs=$(best_of_3 "$program" --to-tabs -w 8 "$large_corpus")
spaces_peak=$(peak_mib "$program" --to-spaces -w 8 "$large_corpus.tabs")
hundred_peak=$(peak_mib "$program" --to-spaces -w 8 "$corpus.tabs")
printf '%-36s %7s s wall %7s s cpu\n' "cat (tabs, 1 GB)" $cat_tabs "--to-spaces -w 8 (1 GB)" $spaces \
    "cat (spaces, 1 GB)" $cat_spaces "--to-tabs -w 8 (1 GB)" $tabs
echo "peak memory of --to-spaces -w 8: $spaces_peak MiB at 1 GB, $hundred_peak MiB at 100 MB"
per() { awk -v a="${1%% *}" -v b="${2%% *}" 'BEGIN { if (b > 0) printf "%.2f", a / b }'; }
row "vyn-convert --to-spaces 1 GB per cat" "$(per "$spaces" "$cat_tabs")" "x" "<= 2.0 x cat (same run)" at-most 2.0
row "vyn-convert --to-tabs 1 GB per cat" "$(per "$tabs" "$cat_spaces")" "x" "<= 2.5 x cat (same run)" at-most 2.5
# Constant memory: the 1 GB run holds no more than the 100 MB one, give or take the noise of
# the allocator and the page cache's bookkeeping.
memory_limit=$(awk -v m="$hundred_peak" 'BEGIN { printf "%.1f", m + 2 }')
row "vyn-convert peak memory, 1 GB" "$spaces_peak" "MiB" "<= 100 MB run + 2 ($memory_limit)" at-most "$memory_limit"
# A file that changes throughout, checked and diffed: the 100 MB targets per cat (bench/cli.sh),
# and memory that does not grow with the file.
listing_row() {
    local name=$1 target=$2 figures peak small_peak limit
    shift 2
    figures=$(best_of_3 "$program" "$@" --to-spaces -w 8 "$large_corpus.tabs")
    # --check exits 1 for a file that would change: its status is not judged here.
    peak=$(peak_mib "$program" "$@" --to-spaces -w 8 "$large_corpus.tabs" || true)
    small_peak=$(peak_mib "$program" "$@" --to-spaces -w 8 "$corpus.tabs" || true)
    limit=$(awk -v m="$small_peak" 'BEGIN { printf "%.1f", m + 2 }')
    printf '%-36s %7s s wall %7s s cpu, peak %s MiB (%s MiB at 100 MB)\n' "$name (1 GB)" $figures \
        "$peak" "$small_peak"
    row "vyn-convert $name 1 GB per cat" "$(per "$figures" "$cat_tabs")" "x" \
        "<= $target x cat (same run)" at-most "$target"
    row "vyn-convert $name peak memory, 1 GB" "$peak" "MiB" "<= 100 MB run + 2 ($limit)" at-most \
        "$limit"
}
listing_row "--check" 2.5 --check
listing_row "--check gcc" 3 --check --format=gcc
listing_row "--diff" 4 --diff

echo
echo "== the window on the 1 GB file (bench/window_bench, offscreen)"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/vyn-bench-xdg.XXXXXX")}
cat "$large_window" >/dev/null
if out=$("$build/bench/window_bench" open "$large_window"); then
    echo "$out" | sed "s/^/open 1 GB: /"
    note "window: open+convert+show+paint 1 GB" "$(awk '$1 == "open_wall_s" { printf "%.3f", $2 }' <<<"$out")" "s" ""
    # Once more, now that the file and the pages of a run like it are warm.
    out=$("$build/bench/window_bench" open "$large_window")
    row "window: open 1 GB, warm" "$(awk '$1 == "open_wall_s" { print $2 }' <<<"$out")" "s" \
        "<= 1.5 s" at-most 1.5
    peak=$(awk '$1 == "open_peak_mb" { printf "%.0f", $2 }' <<<"$out")
    note "window: peak memory, open 1 GB" "$peak" "MiB" \
        "$(awk -v p="$peak" -v s="$large_size" 'BEGIN { printf "%.2f x file", p * 1048576 / s }')"
else
    row "window: open 1 GB" "" "s" "opens, converts, shows" at-most 0
fi
if out=$("$build/bench/window_bench" options "$large_window"); then
    echo "$out" | sed "s/^/options 1 GB: /"
    note "window: option change 1 GB (worst of 6)" \
        "$(awk '$1 == "option_worst_wall_s" { printf "%.3f", $2 }' <<<"$out")" "s" ""
    row "window: option change 1 GB (median of 6)" "$(median_change "$out")" "s" "<= 0.15 s" \
        at-most 0.15
else
    row "window: option changes 1 GB" "" "s" "every change converts" at-most 0
fi
if out=$("$build/bench/window_bench" scroll "$small" "$large_window"); then
    echo "$out" | sed "s/^/scroll 1 GB: /"
    row "window: scroll step 1 GB / 100 KB" "$(awk '$1 == "scroll_ratio" { printf "%.2f", $2 }' <<<"$out")" \
        "x" "<= 2 x" at-most 2
else
    row "window: scroll 1 GB" "" "x" "scrolls in step" at-most 0
fi
