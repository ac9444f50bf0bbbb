#!/usr/bin/env bash
# The layering of src/ holds: each folder includes only its own headers and the public headers of
# the folders below it, private headers (internal/) stay in their folder, and Qt is included only
# by the system layer and the viewer widget. Prints every include that breaks a rule; exits 1 if
# there is any.
# Usage: tests/layering/check-layers.sh <source-dir>
set -euo pipefail
src=${1:?usage: check-layers.sh <source-dir>}/src
cd "$src"

# The folders each folder may reach, besides itself.
declare -A below=(
    [threads]=""
    [processor]=""
    [engine]="processor threads"
    [posix]="threads"
    [textview]="processor posix threads"
    [platform]="textview posix threads"
    [toolkit]="platform threads"
    [app]="toolkit platform engine threads"
    [cli]="engine posix threads"
)
# The files that may include Qt headers.
qt_allowed='^(platform/.*|textview/(TextViewer|ViewerScrollBar|VisibleRow)\.(h|cpp))$'

broken=0
for folder in "${!below[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r -d '' file; do
        while IFS=: read -r line text; do
            target=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$text")
            home=${target%%/*}
            if [[ "$target" == */internal/* && "$home" != "$folder" ]]; then
                echo "$file:$line: private header of $home: $target"
                broken=1
            elif [ "$home" != "$folder" ] && [[ " ${below[$folder]} " != *" $home "* ]]; then
                echo "$file:$line: $folder may not include $target"
                broken=1
            fi
        done < <(grep -n -E '^#include "[^"]+/' "$file" || true)
        if ! [[ "$file" =~ $qt_allowed ]] && grep -n -E '^#include <Q[A-Za-z]*>' "$file" >/dev/null; then
            echo "$file: includes Qt: $(grep -E '^#include <Q' "$file" | head -n 1)"
            broken=1
        fi
    done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
if [ $broken -eq 0 ]; then
    echo "layering holds"
fi
exit $broken
