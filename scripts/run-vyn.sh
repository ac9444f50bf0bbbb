#!/usr/bin/env bash
# Starts the window program, or says in one line why it cannot and what works without a window.
set -u
binary=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    converter=$(cd "$(dirname "$binary")/../cli" && pwd)/vyn-convert
    echo "vyn: no display to show the window on; without one, use $converter (try --help)" >&2
    exit 0
fi
exec "$binary"
