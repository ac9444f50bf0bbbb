#!/usr/bin/env bash
# One section of `make bench`: project walks (bench/walk.sh, which ends with bench/walk-inplace.sh):
# --check --editorconfig over a large git tree (and --check without it) beside ripgrep reading the
# same tree, the default
# jobs beside -j 1, and -i over 7,000 small files that all change beside --check of the same
# files. Appends the three ratios to the summary (bench/summary.sh).
# Usage: bench/run-walk.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-walk.sh <build-dir>}" && pwd)
# shellcheck source=bench/summary.sh
. "$root/bench/summary.sh"

echo "== project walks beside ripgrep, and -i beside --check (bench/walk.sh)"
walk_out=$("$root/bench/walk.sh" "$build/src/cli/vyn-convert")
echo "$walk_out"
# The figure of a line "ratio <what>: <value> (target ...)".
ratio_of() { awk -v what="ratio $1:" 'index($0, what) == 1 { v = substr($0, length(what) + 1); sub(/^ +/, "", v); sub(/ .*/, "", v); print v }' <<<"$walk_out"; }
row "walk --check --editorconfig per rg -l" "$(ratio_of 'vyn-convert --check / rg -l')" "x" \
    "<= 1.5 x ripgrep (same run)" at-most 1.5
row "walk --check (no .editorconfig) per rg -l" \
    "$(ratio_of 'vyn-convert --check (no .editorconfig) / rg -l')" "x" \
    "<= 1.2 x ripgrep (same run)" at-most 1.2
note "walk --check --editorconfig per rg -l, CPU time" \
    "$(ratio_of 'of CPU time, --editorconfig / rg -l')" "x" "(beside the wall-clock ratio)"
row "walk --check, $(nproc) jobs per -j 1" "$(ratio_of "-j $(nproc) / -j 1")" "x" \
    "<= 1 (more jobs never slower)" at-most 1
row "walk -i per --check, 7,000 changed files" "$(ratio_of '-i / --check')" "x" \
    "<= 1.5 x --check (same run)" at-most 1.5
