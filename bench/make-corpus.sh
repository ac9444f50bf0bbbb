#!/usr/bin/env bash
# Builds the benchmarks' corpus of real source text from the machine's installed C and C++
# headers (/usr/include, files in byte order of their paths, repeated until the size is reached),
# the same bytes on every run on the same machine.
#   <out-file>       the text with its tabs expanded to spaces at width 8 (input for compressing)
#   <out-file>.tabs  the same text with its runs of spaces turned into tabs at width 8
#                    (input for expanding)
# Zero bytes are dropped, so that the whole file is one text.
# Usage: bench/make-corpus.sh <out-file> <size-MB>
set -euo pipefail
out=${1:?usage: make-corpus.sh <out-file> <size-MB>}
megabytes=${2:?usage: make-corpus.sh <out-file> <size-MB>}
export LC_ALL=C
size=$((megabytes * 1024 * 1024))

work=$(mktemp -d "${TMPDIR:-/tmp}/vyn-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One pass over the headers, cut at the size wanted (cat stops early once head has enough).
find /usr/include -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.tcc' -o -path '*/c++/*' \) \
    -size -1024k -print0 | sort -z >"$work/files"
(
    set +o pipefail
    xargs -0 cat -- <"$work/files" 2>/dev/null | tr -d '\000' | head -c "$size" | expand -t 8 \
        >"$work/one"
)

if [ ! -s "$work/one" ]; then
    echo "make-corpus: no header text found under /usr/include" >&2
    exit 1
fi

: >"$out"
while [ "$(stat -c %s "$out")" -lt "$size" ]; do
    cat "$work/one" >>"$out"
done
truncate -s "$size" "$out"
unexpand -a -t 8 <"$out" >"$out.tabs"
echo "corpus: $out ($(stat -c %s "$out") bytes), $out.tabs ($(stat -c %s "$out.tabs") bytes)"
