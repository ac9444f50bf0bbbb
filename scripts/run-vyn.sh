#!/usr/bin/env bash
# Starts the window program, or says in one line why it cannot.
set -u
binary=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "vyn: no display to show the window on; for files on the command line use $(dirname "$binary")/../cli/vyn-convert --help" >&2
    exit 0
fi
exec "$binary"
