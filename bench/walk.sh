#!/usr/bin/env bash
# Times a whole-project walk: `vyn-convert --check --editorconfig TREE` against ripgrep's
# `rg -l '^\t' TREE`, which walks the same tree under the same git ignore rules and reads every
# file it takes (and, for a like-for-like count of files, `rg --hidden`, which also reads the
# dot files vyn-convert takes), best of 3 wall-clock runs each with the CPU time of that run,
# and the ratio beside the target (within 1.5x of ripgrep; without --editorconfig within 1.2x),
# the same for CPU time, and the default jobs against -j 1 (more jobs never slower). Then a cold `-i` walk over a fresh copy
# of the tree whose .editorconfig asks for CR LF line ends, so that every text file changes:
# its time per file and per MB. Last, bench/walk-inplace.sh: -i against --check over 7,000 small
# C files that all change, where flushing each replacement to disk would cost the most.
# The tree is made once and kept: a git repository holding the installed headers
# (/usr/include) and this project's own sources, committed, with a .gitignore (an ignored
# build folder) and a .editorconfig.
# Usage: bench/walk.sh [path/to/vyn-convert]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/src/cli/vyn-convert}
work=${VYN_BENCH_DIR:-${TMPDIR:-/tmp}/vyn-bench-walk}
tree=$work/tree
export LC_ALL=C

[ -x "$program" ] || { echo "walk.sh: no vyn-convert at $program (build it first)" >&2; exit 2; }
command -v rg >/dev/null || { echo "walk.sh: ripgrep (rg) is missing: scripts/install-deps.sh" >&2; exit 2; }

if [ ! -e "$tree/.bench-ready" ]; then
    echo "making the benchmark tree in $tree ..."
    rm -rf "$tree"
    mkdir -p "$tree/project" "$tree/build"
    cp -a /usr/include "$tree/include"
    (cd "$root" && git ls-files -z | xargs -0 cp --parents -t "$tree/project")
    # Output of a build, which git ignores: a walk must not read it.
    cp -a /usr/include/linux "$tree/build/linux"
    printf 'build/\n*.o\n' >"$tree/.gitignore"
    cat >"$tree/.editorconfig" <<'CONFIG'
root = true

[*]
indent_style = space
indent_size = 4
trim_trailing_whitespace = true
insert_final_newline = true

[{Makefile,*.mk}]
indent_style = tab
CONFIG
    git -C "$tree" init -q
    git -C "$tree" add -A >/dev/null
    git -C "$tree" -c user.name=bench -c user.email=bench@localhost commit -qm tree
    touch "$tree/.bench-ready"
fi

# shellcheck source=bench/timing.sh
. "$root/bench/timing.sh"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
row() { printf '%-58s %7s s wall %7s s cpu\n' "$1" $2; }

files=$(cd "$tree" && git ls-files | wc -l)
megabytes=$(cd "$tree" && git ls-files -z | du -cb --files0-from=- | tail -1 | awk '{ printf "%.1f", $1 / 1048576 }')
echo "vyn-convert: $program"
echo "tree: $tree: $files files in git, $megabytes MB; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Warm the page cache so that both read from memory.
"$program" --check -q --editorconfig "$tree" >/dev/null 2>&1 || true
rg -l '^\t' "$tree" >/dev/null || true

vyn=$(best_of_3 "$program" --check --editorconfig "$tree")
vyn_names=$(best_of_3 "$program" --check -q --editorconfig "$tree")
vyn_plain=$(best_of_3 "$program" --check "$tree")
rg_plain=$(best_of_3 rg -l '^\t' "$tree")
rg_hidden=$(best_of_3 rg -l --hidden -g '!.git' '^\t' "$tree")
row "vyn-convert --check --editorconfig TREE" "$vyn"
row "vyn-convert --check -q --editorconfig TREE" "$vyn_names"
row "vyn-convert --check TREE" "$vyn_plain"
row "rg -l '^\\t' TREE" "$rg_plain"
row "rg -l --hidden -g '!.git' '^\\t' TREE" "$rg_hidden"
echo "ratio vyn-convert --check / rg -l:        $(ratio "${vyn%% *}" "${rg_plain%% *}") (target <= 1.5)"
echo "ratio vyn-convert --check / rg --hidden:  $(ratio "${vyn%% *}" "${rg_hidden%% *}")"
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "NOT met") }'; }
plain_ratio=$(ratio "${vyn_plain%% *}" "${rg_plain%% *}")
echo "ratio vyn-convert --check (no .editorconfig) / rg -l: $plain_ratio (target <= 1.2: $(verdict "$plain_ratio" 1.2))"
cpu_ratio=$(ratio "${vyn#* }" "${rg_plain#* }")
echo "ratio of CPU time, --editorconfig / rg -l:  $cpu_ratio (target <= 1.5: $(verdict "$cpu_ratio" 1.5))"
# More jobs must never make a walk slower: the default (one job a core) against -j 1.
vyn_one=$(best_of_3 "$program" -j 1 --check --editorconfig "$tree")
row "vyn-convert -j 1 --check --editorconfig TREE" "$vyn_one"
printf '%-42s%s (target <= 1)\n' "ratio -j $(nproc) / -j 1:" "$(ratio "${vyn%% *}" "${vyn_one%% *}")"

# The cold -i walk: a fresh copy each run, every text file asked for CR LF line ends.
copy=$work/copy
rm -rf "$copy"
cp -a "$tree" "$copy"
printf 'root = true\n\n[*]\nindent_style = space\nindent_size = 4\nend_of_line = crlf\n' >"$copy/.editorconfig"
names=$work/changing
"$program" --check -z --editorconfig "$copy" >"$names" 2>/dev/null || true
changing=$(tr -cd '\0' <"$names" | wc -c)
changing_mb=$(du -cb --files0-from="$names" | tail -1 | awk '{ printf "%.1f", $1 / 1048576 }')
# Cold: the copy's pages leave the cache where the kernel allows it without privileges.
sync
while IFS= read -r -d '' file; do
    dd if="$file" iflag=nocache count=0 status=none 2>/dev/null || true
done <"$names"
line=$( { TIMEFORMAT='%3R %3U %3S'; time "$program" -i --editorconfig "$copy" >/dev/null 2>&1 || true; } 2>&1 )
wall=$(awk '{ print $1 }' <<<"$line")
row "vyn-convert -i --editorconfig COPY ($changing files, $changing_mb MB)" "$wall $(awk '{ printf "%.3f", $2 + $3 }' <<<"$line")"
awk -v w="$wall" -v n="$changing" -v m="$changing_mb" \
    'BEGIN { printf "per file: %.1f us; per MB: %.1f ms\n", (n > 0 ? w / n * 1e6 : 0), (m > 0 ? w / m * 1e3 : 0) }'
left=$("$program" --check -q --editorconfig "$copy" >/dev/null 2>&1; echo $?)
echo "a second --check after -i exits $left (0: clean)"
rm -rf "$copy"

"$root/bench/walk-inplace.sh" "$program"
