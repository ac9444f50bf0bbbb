#!/usr/bin/env bash
# Times `vyn-convert -i --editorconfig TREE` over many small files against
# `vyn-convert --check --editorconfig TREE` of the same tree, and the ratio beside the target
# (-i within 1.5x of --check): what making thousands of replacements durable costs beyond reading
# and converting them. The tree: 7,000 small C files indented with tabs, 100 in each of 70
# folders, under a .editorconfig that asks for spaces, so that every file changes. Best of 3
# wall-clock runs each, with the CPU time of that run; each -i run converts a fresh copy of the
# tree, made and written to disk (sync) before the clock starts. Prints the file system the
# tree lies on and the load average, which both move the figures.
# Usage: bench/walk-inplace.sh [path/to/vyn-convert] [files]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/src/cli/vyn-convert}
files=${2:-7000}
work=${VYN_BENCH_DIR:-${TMPDIR:-/tmp}/vyn-bench-inplace}
tree=$work/tree-$files
copy=$work/copy
export LC_ALL=C

[ -x "$program" ] || { echo "walk-inplace.sh: no vyn-convert at $program (build it first)" >&2; exit 2; }

if [ ! -e "$tree/.bench-ready" ]; then
    echo "making the benchmark tree in $tree ..."
    rm -rf "$tree"
    mkdir -p "$tree"
    printf 'root = true\n\n[*.c]\nindent_style = space\nindent_size = 4\n' >"$tree/.editorconfig"
    for ((i = 0; i < files; ++i)); do
        folder=$tree/d$((i / 100))
        [ -d "$folder" ] || mkdir "$folder"
        printf 'int f%d(int x)\n{\n\tif (x > %d)\n\t\treturn x;\n\treturn -x;\n}\n' "$i" "$i" \
            >"$folder/f$i.c"
    done
    touch "$tree/.bench-ready"
fi

# shellcheck source=bench/timing.sh
. "$root/bench/timing.sh"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
row() { printf '%-48s %7s s wall %7s s cpu\n' "$1" $2; }

echo "vyn-convert: $program"
echo "tree: $tree: $files files; file system $(df -T "$work" | awk 'NR == 2 { print $2 }'); $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

"$program" --check -q --editorconfig "$tree" >/dev/null 2>&1 || true  # warms the page cache
check=$(best_of_3 "$program" --check --editorconfig "$tree")

best_wall="" best_cpu=""
for _ in 1 2 3; do
    rm -rf "$copy"
    cp -a "$tree" "$copy"
    sync
    line=$( { TIMEFORMAT='%3R %3U %3S'; time "$program" -i --editorconfig "$copy" >/dev/null || true; } 2>&1 | tail -n 1)
    wall=$(awk '{ print $1 }' <<<"$line")
    cpu=$(awk '{ printf "%.3f", $2 + $3 }' <<<"$line")
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
        best_wall=$wall best_cpu=$cpu
    fi
    left=$("$program" --check -q --editorconfig "$copy" >/dev/null 2>&1; echo $?)
    [ "$left" = 0 ] || echo "walk-inplace.sh: a --check after -i exits $left, not 0" >&2
done
rm -rf "$copy"

row "vyn-convert --check --editorconfig TREE" "$check"
row "vyn-convert -i --editorconfig COPY" "$best_wall $best_cpu"
echo "ratio -i / --check: $(ratio "$best_wall" "${check%% *}") (target <= 1.5)"
