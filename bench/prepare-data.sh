#!/usr/bin/env bash
# The benchmarks' inputs, made once and kept in <build-dir>/bench-data: the 100 MB corpus of real
# source text (bench/make-corpus.sh), and the window's files, the tabbed corpus made up to exactly
# 100 MB and its first 100 KB. Ends with every file in the page cache, as a file just saved or
# opened is. Timing them is the run scripts' business.
# Usage: bench/prepare-data.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: prepare-data.sh <build-dir>}" && pwd)
. "$root/bench/inputs.sh"
small_size=$((100 * 1024))

echo "== corpus"
mkdir -p "$data"
if [ ! -s "$corpus" ] || [ ! -s "$corpus.tabs" ]; then
    "$root/bench/make-corpus.sh" "$corpus" "$megabytes"
fi
# The window's file: the tabbed corpus (real source with its indentation in tabs, what the
# program's default direction expands) made up to exactly 100 MB with its own beginning, and
# its first 100 KB for the scroll comparison.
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

