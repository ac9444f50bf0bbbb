#!/usr/bin/env bash
# Runs two vyn-convert binaries on the same large files with the listing options (--check with
# its count and every --format, --diff, -j 1, --to-tabs, --leading-only, --verbose) and reports
# any difference in standard output, standard error or exit status. The files are large enough
# for the listing to be shared by threads, and hold what decides the path late in the text: a
# zero byte, a comment that keeps lines, a change only in the last line, CR LF and lone CR line
# ends. Made from the bench corpus (bench/prepare-data.sh) in a temporary folder.
# Usage: scripts/compare-listing.sh OLD-vyn-convert NEW-vyn-convert CORPUS
set -euo pipefail
old=${1:?usage: compare-listing.sh OLD NEW CORPUS}
new=${2:?usage: compare-listing.sh OLD NEW CORPUS}
corpus=${3:?usage: compare-listing.sh OLD NEW CORPUS}
export LC_ALL=C
work=$(mktemp -d "${TMPDIR:-/tmp}/vyn-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

size=$((40 << 20))  # above the size from which the listing is shared
head -c "$size" "$corpus" >"$work/plain"
# The same text with tabs turned to spaces already: it changes only where the end adds a tab.
expand -t 8 "$work/plain" >"$work/clear"
{ cat "$work/clear"; printf '\tlast line\n'; } >"$work/late-change"
{ cat "$work/plain"; printf 'a\0b\n'; head -c 4096 "$work/plain"; } >"$work/late-zero"
{ cat "$work/plain"; printf '\tx = 1; // vyn-convert: disable-line\n'; } >"$work/late-exception"
{ cat "$work/plain"; printf '\t# editorconfig-checker-disable-file\n'; } >"$work/late-exception2"
sed 's/$/\r/' "$work/plain" >"$work/crlf"
tr '\n' '\r' <"$work/plain" | head -c "$size" >"$work/lone-cr"
# Mixed ends: every seventh line ends in a lone CR, every fifth in CR LF.
awk '{ if (NR % 7 == 0) printf "%s\r", $0; else if (NR % 5 == 0) printf "%s\r\n", $0;
       else print }' "$work/plain" >"$work/mixed"
# No line end at the very end, after a long last line.
{ cat "$work/plain"; head -c 300000 "$work/plain" | tr -d '\n'; } >"$work/no-final"

differ=0
compare() {
    local file=$1 name
    shift
    name=$(basename "$file")
    for binary in old new; do
        local program=$old
        [ "$binary" = new ] && program=$new
        set +e
        (cd "$work" && "$program" "$@" "$name" >"$work/out.$binary" 2>"$work/err.$binary")
        echo $? >"$work/rc.$binary"
        set -e
    done
    if cmp -s "$work/out.old" "$work/out.new" && cmp -s "$work/err.old" "$work/err.new" &&
        cmp -s "$work/rc.old" "$work/rc.new"; then
        echo "same     $name $* ($(stat -c %s "$work/out.new") bytes out, exit $(cat "$work/rc.new"))"
    else
        echo "DIFFERS  $name $*"
        differ=1
    fi
}

for file in plain clear late-change late-zero late-exception late-exception2 crlf lone-cr mixed \
    no-final; do
    for direction in "--to-spaces -w 8" "--to-tabs -w 4"; do
        for listing in --check "--check --format=gcc" --diff; do
            # shellcheck disable=SC2086
            compare "$work/$file" $listing $direction
        done
    done
    for format in github json sarif checkstyle codeclimate; do
        compare "$work/$file" --check --format=$format --to-spaces -w 8
    done
    compare "$work/$file" --check --format=gcc --to-spaces -w 8 -j 1
    compare "$work/$file" --diff --to-spaces -w 8 -j 1
    compare "$work/$file" --check --format=gcc --leading-only --to-spaces -w 8
    compare "$work/$file" --diff --leading-only --to-tabs -w 8
    compare "$work/$file" --check --format=gcc --verbose --to-spaces -w 8
    compare "$work/$file" --diff --verbose --to-spaces -w 8
done
[ "$differ" = 0 ] && echo "all the same" || echo "SOME DIFFER"
exit "$differ"
