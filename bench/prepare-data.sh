#!/usr/bin/env bash
# The benchmarks' inputs, made once and kept in <build-dir>/bench-data: the 100 MB corpus of real
# source text (bench/make-corpus.sh), and the window's files, the tabbed corpus made up to exactly
# 100 MB and its first 100 KB; and for the 1 GB section the corpus and the window's file repeated
# to 1 GiB. Ends with the 100 MB files in the page cache, as a file just saved or opened is.
# Timing them is the run scripts' business.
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
# The 1 GB inputs: each 100 MB file repeated, cut at exactly 1 GiB.
repeat_to() {  # <from> <to> <size>
    [ -s "$2" ] && [ "$(stat -c %s "$2")" -eq "$3" ] && return 0
    local count=$(($3 / $(stat -c %s "$1") + 1))
    : >"$2"
    for _ in $(seq "$count"); do cat "$1" >>"$2"; done
    truncate -s "$3" "$2"
}
repeat_to "$corpus" "$large_corpus" "$large_size"
repeat_to "$corpus.tabs" "$large_corpus.tabs" "$large_size"
repeat_to "$big" "$large_window" "$large_size"
# The files come from the page cache in every measurement, as a file just saved or opened does.
cat "$corpus" "$corpus.tabs" "$big" "$small" >/dev/null
echo "1 GB files: $large_corpus(.tabs), $large_window"
echo "window file: $big ($(stat -c %s "$big") bytes), $small ($(stat -c %s "$small") bytes)"

