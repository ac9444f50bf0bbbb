#!/usr/bin/env bash
# One section of `make bench`: vyn-convert against GNU expand and unexpand, whole processes (bench/cli.sh).
# Reads the inputs bench/prepare-data.sh made; appends its figures to the summary (bench/summary.sh).
# Usage: bench/run-cli.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-cli.sh <build-dir>}" && pwd)
. "$root/bench/inputs.sh"
# shellcheck source=bench/summary.sh
. "$root/bench/summary.sh"

echo "== vyn-convert beside GNU expand and unexpand (bench/cli.sh)"
cli_out=$(VYN_BENCH_DIR=$data "$root/bench/cli.sh" "$build/src/cli/vyn-convert" "$megabytes")
echo "$cli_out"
expand_ratio=$(awk '/^expanding:/ { sub(/x$/, "", $2); print $2 }' <<<"$cli_out")
unexpand_ratio=$(awk '/^compressing:/ { sub(/x$/, "", $2); print $2 }' <<<"$cli_out")
spaces_per_cat=$(awk '/^to-spaces-per-cat:/ { print $2 }' <<<"$cli_out")
tabs_per_cat=$(awk '/^to-tabs-per-cat:/ { print $2 }' <<<"$cli_out")
row "vyn-convert --to-spaces 100 MB per cat" "$spaces_per_cat" "x" "<= 2.0 x cat (same run)" at-most 2.0
row "vyn-convert --to-tabs 100 MB per cat" "$tabs_per_cat" "x" "<= 2.5 x cat (same run)" at-most 2.5
note "vyn-convert --to-spaces vs expand -t 8" "$expand_ratio" "x" "faster than GNU expand"
note "vyn-convert --to-tabs vs unexpand -a -t 8" "$unexpand_ratio" "x" "faster than GNU unexpand"
# Line hygiene alone and --leading-only, each beside cat timed in turn with it.
per_cat() { awk -v key="$1-per-cat:" '$1 == key { print $2 }' <<<"$cli_out"; }
for option in trim:--trim-trailing eol-crlf:--eol=crlf eol-lf:--eol=lf \
    final-single:--final-newline=single; do
    row "vyn-convert ${option#*:} per cat" "$(per_cat "${option%%:*}")" "x" \
        "<= 2.5 x cat (same run)" at-most 2.5
done
row "vyn-convert --leading-only --to-spaces per cat" "$(per_cat leading-spaces)" "x" \
    "<= 2.2 x cat (same run)" at-most 2.2
row "vyn-convert --leading-only --to-tabs per cat" "$(per_cat leading-tabs)" "x" \
    "<= 2.2 x cat (same run)" at-most 2.2
# A file that changes throughout: --check with its line count, gcc rows, the unified diff.
row "vyn-convert --check per cat" "$(per_cat check)" "x" "<= 2.5 x cat (same run)" at-most 2.5
row "vyn-convert --check --format=gcc per cat" "$(per_cat check-gcc)" "x" \
    "<= 3.0 x cat (same run)" at-most 3.0
row "vyn-convert --diff per cat" "$(per_cat diff)" "x" "<= 4.0 x cat (same run)" at-most 4.0
