#!/usr/bin/env bash
# Times vyn-convert against GNU expand -t 8 and unexpand -a -t 8 on the same corpus of real
# source text, as whole processes writing to /dev/null, best of 3 wall-clock times each (with
# the CPU time of that run), and prints the ratios beside the targets (expanding >= 5x expand,
# compressing >= 10x unexpand). The targets are about wall-clock time on an idle machine.
# Then the codebase options, each beside `cat FILE > /dev/null` of the same run: --leading-only
# (which must be at least as fast as the window's rules on the same corpus), --rules=editor (within
# 1.3x of the window's rules, on both cores and on one), --trim-trailing and
# --diff (a whole-file diff of the window's conversion); last the window's rules per cat, the
# figures the summary holds against their targets, then each hygiene option alone (<= 2.5x cat),
# --leading-only (<= 2.2x cat), --check (<= 2.5x), --check --format=gcc (<= 3x) and --diff
# (<= 4x), timed in turn with cat so that both see the same machine.
# The corpus comes from bench/make-corpus.sh and is kept in the work folder for later runs.
# Usage: bench/cli.sh [path/to/vyn-convert] [size-MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/src/cli/vyn-convert}
megabytes=${2:-100}
work=${VYN_BENCH_DIR:-${TMPDIR:-/tmp}/vyn-bench-cli}
export LC_ALL=C

[ -x "$program" ] || { echo "cli.sh: no vyn-convert at $program (build it first)" >&2; exit 2; }
mkdir -p "$work"
corpus=$work/corpus-$megabytes

if [ ! -s "$corpus" ] || [ ! -s "$corpus.tabs" ]; then
    echo "building a ${megabytes} MB corpus in $work ..."
    if [ -x "$root/bench/make-corpus.sh" ]; then
        "$root/bench/make-corpus.sh" "$corpus" "$megabytes"
    else
        # The same idea by hand: installed headers, repeated to the size; spaces for
        # compressing, tabs for expanding.
        find /usr/include -type f -name '*.h' -size -1M -print0 | sort -z | xargs -0 cat |
            tr -d '\000' | head -c $((megabytes * 1024 * 1024)) >"$work/raw"
        while [ "$(stat -c %s "$work/raw")" -lt $((megabytes * 1024 * 1024)) ]; do
            head -c $((megabytes * 1024 * 1024)) "$work/raw" >>"$work/raw"
        done
        head -c $((megabytes * 1024 * 1024)) "$work/raw" | expand -t 8 >"$corpus"
        unexpand -a -t 8 "$corpus" >"$corpus.tabs"
        rm -f "$work/raw"
    fi
fi

# shellcheck source=bench/timing.sh
. "$root/bench/timing.sh"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
ratio2() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

size_mb=$(awk -v s="$(stat -c %s "$corpus.tabs")" 'BEGIN { printf "%.0f", s / 1048576 }')
echo "vyn-convert: $program"
echo "corpus: $corpus(.tabs), ${size_mb} MB; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

expand_gnu=$(best_of_3 expand -t 8 "$corpus.tabs")
expand_vyn=$(best_of_3 "$program" --to-spaces -w 8 "$corpus.tabs")
unexpand_gnu=$(best_of_3 unexpand -a -t 8 "$corpus")
unexpand_vyn=$(best_of_3 "$program" --to-tabs -w 8 "$corpus")

row() { printf '%-32s %7s s wall %7s s cpu\n' "$1" $2; }
row "expand -t 8" "$expand_gnu"
row "vyn-convert --to-spaces -w 8" "$expand_vyn"
row "unexpand -a -t 8" "$unexpand_gnu"
row "vyn-convert --to-tabs -w 8" "$unexpand_vyn"
wall() { echo "${1%% *}"; }
cpu() { echo "${1##* }"; }
printf 'expanding:   %5sx GNU expand   (cpu %5sx)  target >= 5x\n' \
    "$(ratio "$(wall "$expand_gnu")" "$(wall "$expand_vyn")")" "$(ratio "$(cpu "$expand_gnu")" "$(cpu "$expand_vyn")")"
printf 'compressing: %5sx GNU unexpand (cpu %5sx)  target >= 10x\n' \
    "$(ratio "$(wall "$unexpand_gnu")" "$(wall "$unexpand_vyn")")" "$(ratio "$(cpu "$unexpand_gnu")" "$(cpu "$unexpand_vyn")")"

# The codebase options against reading the bytes at all and against the window's rules.
cat_tabs=$(best_of_3 cat "$corpus.tabs")
cat_spaces=$(best_of_3 cat "$corpus")
leading_spaces=$(best_of_3 "$program" --leading-only --to-spaces -w 8 "$corpus.tabs")
leading_tabs=$(best_of_3 "$program" --leading-only --to-tabs -w 8 "$corpus")
editor_spaces=$(best_of_3 "$program" --rules=editor --to-spaces -w 8 "$corpus.tabs")
editor_tabs=$(best_of_3 "$program" --rules=editor --to-tabs -w 8 "$corpus")
# On one core, where the conversion itself is all the difference.
window_spaces_1=$(best_of_3 "$program" -j 1 --to-spaces -w 8 "$corpus.tabs")
editor_spaces_1=$(best_of_3 "$program" -j 1 --rules=editor --to-spaces -w 8 "$corpus.tabs")
window_tabs_1=$(best_of_3 "$program" -j 1 --to-tabs -w 8 "$corpus")
editor_tabs_1=$(best_of_3 "$program" -j 1 --rules=editor --to-tabs -w 8 "$corpus")
trim=$(best_of_3 "$program" --to-spaces -w 8 --trim-trailing "$corpus.tabs")
diff_run=$(best_of_3 "$program" --diff -q --to-spaces -w 8 "$corpus.tabs")
echo
row "cat (tabs corpus)" "$cat_tabs"
row "cat (spaces corpus)" "$cat_spaces"
row "--leading-only --to-spaces" "$leading_spaces"
row "--leading-only --to-tabs" "$leading_tabs"
row "--rules=editor --to-spaces" "$editor_spaces"
row "--rules=editor --to-tabs" "$editor_tabs"
row "-j 1 --to-spaces" "$window_spaces_1"
row "-j 1 --rules=editor --to-spaces" "$editor_spaces_1"
row "-j 1 --to-tabs" "$window_tabs_1"
row "-j 1 --rules=editor --to-tabs" "$editor_tabs_1"
row "--to-spaces --trim-trailing" "$trim"
row "--diff --to-spaces" "$diff_run"
per_cat() { printf '%-32s %5sx cat' "$1" "$(ratio "$(wall "$2")" "$(wall "$3")")"; }
printf '%s   (window --to-spaces %sx cat)\n' "$(per_cat "--leading-only --to-spaces" "$leading_spaces" "$cat_tabs")" \
    "$(ratio "$(wall "$expand_vyn")" "$(wall "$cat_tabs")")"
printf '%s   (window --to-tabs %sx cat)\n' "$(per_cat "--leading-only --to-tabs" "$leading_tabs" "$cat_spaces")" \
    "$(ratio "$(wall "$unexpand_vyn")" "$(wall "$cat_spaces")")"
# An editor's columns on whole lines beside the window's rules on the same corpus (target <= 1.3x).
per_window() { printf '%-32s %5sx cat  %5sx the window'"'"'s rules' "$1" \
    "$(ratio2 "$(wall "$2")" "$(wall "$4")")" "$(ratio2 "$(wall "$2")" "$(wall "$3")")"; }
printf '%s\n' "$(per_window "--rules=editor --to-spaces" "$editor_spaces" "$expand_vyn" "$cat_tabs")"
printf '%s\n' "$(per_window "--rules=editor --to-tabs" "$editor_tabs" "$unexpand_vyn" "$cat_spaces")"
printf '%s\n' "$(per_window "-j 1 --rules=editor --to-spaces" "$editor_spaces_1" "$window_spaces_1" "$cat_tabs")"
printf '%s\n' "$(per_window "-j 1 --rules=editor --to-tabs" "$editor_tabs_1" "$window_tabs_1" "$cat_spaces")"
printf '%s\n' "$(per_cat "--to-spaces --trim-trailing" "$trim" "$cat_tabs")"
# The window's rules beside the floor, for the summary: the cost of reading the bytes at all.
printf 'to-spaces-per-cat: %s\n' "$(ratio2 "$(wall "$expand_vyn")" "$(wall "$cat_tabs")")"
printf 'to-tabs-per-cat: %s\n' "$(ratio2 "$(wall "$unexpand_vyn")" "$(wall "$cat_spaces")")"
printf '%s\n' "$(per_cat "--diff --to-spaces" "$diff_run" "$cat_tabs")"

# Each target beside cat timed in turn with it: best of 3 of each, "<cat wall> <wall> <cpu>".
beside_cat() {
    local file=$1 best_cat="" best="" line wall cpu cat_wall
    shift
    for _ in 1 2 3; do
        cat_wall=$( { TIMEFORMAT='%3R'; time cat "$file" >/dev/null; } 2>&1 | tail -n 1)
        line=$( { TIMEFORMAT='%3R %3U %3S'; time "$@" "$file" >/dev/null || true; } 2>&1 | tail -n 1)
        wall=$(awk '{ print $1 }' <<<"$line")
        cpu=$(awk '{ printf "%.3f", $2 + $3 }' <<<"$line")
        if [ -z "$best_cat" ] || awk -v a="$cat_wall" -v b="$best_cat" 'BEGIN { exit !(a < b) }'; then
            best_cat=$cat_wall
        fi
        if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
            best="$wall $cpu"
        fi
    done
    echo "$best_cat $best"
}
# target_row <key> <name> <target> <file> <command...>: the command per cat and its verdict;
# the summary reads the "<key>-per-cat:" figure.
target_row() {
    local key=$1 name=$2 target=$3 file=$4 figures per_cat cat_wall wall cpu
    shift 4
    figures=$(beside_cat "$file" "$@")
    read -r cat_wall wall cpu <<<"$figures"
    per_cat=$(ratio2 "$wall" "$cat_wall")
    printf '%-34s cat %6s s  %6s s wall %6s s cpu  %5sx cat  target <= %sx  %s\n' "$name" \
        "$cat_wall" "$wall" "$cpu" "$per_cat" "$target" \
        "$(awk -v r="$per_cat" -v t="$target" 'BEGIN { print (r <= t ? "ok" : "OVER") }')"
    printf '%s-per-cat: %s\n' "$key" "$per_cat"
}
echo
target_row trim "--trim-trailing" 2.5 "$corpus" "$program" --trim-trailing
target_row eol-crlf "--eol=crlf" 2.5 "$corpus" "$program" --eol=crlf
target_row eol-lf "--eol=lf" 2.5 "$corpus" "$program" --eol=lf
target_row final-single "--final-newline=single" 2.5 "$corpus" "$program" --final-newline=single
target_row leading-spaces "--leading-only --to-spaces" 2.2 "$corpus.tabs" "$program" --leading-only --to-spaces -w 8
target_row leading-tabs "--leading-only --to-tabs" 2.2 "$corpus" "$program" --leading-only --to-tabs -w 8
# A file that changes throughout, checked: the summary with its count of changed lines (<= 2.5x
# cat), a gcc row for every changed line (<= 3x), and the whole unified diff (<= 4x).
target_row check "--check --to-spaces" 2.5 "$corpus.tabs" "$program" --check --to-spaces -w 8
target_row check-gcc "--check --format=gcc --to-spaces" 3 "$corpus.tabs" \
    "$program" --check --format=gcc --to-spaces -w 8
target_row diff "--diff --to-spaces" 4 "$corpus.tabs" "$program" --diff --to-spaces -w 8
