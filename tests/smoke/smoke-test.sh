#!/usr/bin/env bash
# Runs the real window program the way a person would: under a private X server (Xvfb, its own
# display and authority), waits for its window, keeps a screenshot, closes it the way a window
# manager does and checks the exit code. Each case is one ctest test.
#
#   smoke-test.sh window     VYN TOOL BUILD   window appears, screenshot, close, exit code 0
#   smoke-test.sh arguments  VYN TOOL BUILD   a file argument opens nothing, arguments ignored
#   smoke-test.sh no-display VYN TOOL BUILD   one line on stderr, exit code 0
set -u
case_name=$1
vyn=$2
tool=$3
build=$4
title="Vyn v1.0.4.57"
window_wait=30     # seconds for the window to appear
run_limit=60       # seconds the program may run in all

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Inside the X server: start, wait for the window, act, close, judge.
run_under_x() {
    local mode=$1
    shift
    export QT_QPA_PLATFORM=xcb
    timeout "$run_limit" "$vyn" "$@" &
    local pid=$!
    "$tool" wait "$title" "$window_wait" || { kill "$pid" 2>/dev/null; fail "no window"; }
    case $mode in
        window)
            import -window root "$build/smoke-shot.png" || fail "no screenshot"
            echo "screenshot: $build/smoke-shot.png"
            ;;
        arguments)
            "$tool" unopened "$fifo" || { kill "$pid" 2>/dev/null; fail "the argument was opened"; }
            ;;
    esac
    "$tool" close "$title" || fail "could not ask the window to close"
    wait "$pid"
    local code=$?
    [ "$code" -eq 0 ] || fail "exit code $code (124: still running after ${run_limit} s)"
    echo "closed with exit code 0"
}

case $case_name in
    window | arguments)
        if [ "${SMOKE_INSIDE_X:-}" = 1 ]; then
            if [ "$case_name" = arguments ]; then
                scratch=$(mktemp -d)
                trap 'rm -rf "$scratch"' EXIT
                fifo=$scratch/source.asm
                mkfifo "$fifo"
                # A file to open, and options the program's toolkit would obey if it read them.
                run_under_x arguments "$fifo" -platform offscreen
            else
                run_under_x window
            fi
            exit 0
        fi
        SMOKE_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
            "$0" "$case_name" "$vyn" "$tool" "$build"
        ;;
    no-display)
        errors=$(mktemp)
        trap 'rm -f "$errors"' EXIT
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout "$run_limit" "$vyn" \
            2>"$errors" </dev/null
        code=$?
        cat "$errors" >&2
        [ "$code" -eq 0 ] || fail "exit code $code without a display"
        lines=$(wc -l <"$errors")
        [ "$lines" -eq 1 ] || fail "$lines lines on stderr, expected one"
        [ -n "$(tr -d '[:space:]' <"$errors")" ] || fail "an empty line on stderr"
        echo "one line on stderr, exit code 0"
        ;;
    *)
        fail "unknown case $case_name"
        ;;
esac
