#!/usr/bin/env bash
# Runs the real window program the way a person would: under a private X server (Xvfb, its own
# display and authority), waits for its window, types on the keyboard through the X server, keeps
# a screenshot, closes it the way a window manager does and checks the exit code and the files.
# Each case but the last is one ctest test.
#
#   smoke-test.sh window     VYN TOOL BUILD   window appears, screenshot, close, exit code 0
#   smoke-test.sh arguments  VYN TOOL BUILD   a FIFO named as the file to open is never opened
#                                             (its type is checked first), and the arguments
#                                             after it, Qt's own options among them, are ignored
#   smoke-test.sh no-display VYN TOOL BUILD   one line on stderr, exit code 0
#   smoke-test.sh open-save  VYN TOOL BUILD CONVERT
#                            a tab-indented file opened by "Open", Enter and its typed path,
#                            saved over itself by "Save", Enter and Yes; its bytes on disk are
#                            then CONVERT's (vyn-convert) tabs-to-spaces result at width 8
#   smoke-test.sh file-argument VYN TOOL BUILD CONVERT
#                            `vyn FILE` with a relative FILE: the window starts with FILE loaded
#                            and converted, "Save", Enter and Yes write it over itself; its bytes
#                            are then CONVERT's tabs-to-spaces result at width 8
#   smoke-test.sh screenshot VYN TOOL BUILD SOURCE PICTURE
#                            SOURCE opened and shown at "4 Spaces per Tab"; the window alone is
#                            kept in PICTURE (how docs/screenshot.png is made)
#
# Every step waits for what a person would see (a window with a given title shown or gone, the
# keyboard focus, the file's content) with a bound; nothing waits a fixed time.
set -u
case_name=$1
vyn=$2
tool=$3
build=$4
# The window's title carries the version this build was configured with.
version=$(sed -n 's/^#define VYN_VERSION "\(.*\)"$/\1/p' "$build/generated/VynVersion.h")
title="Vyn v$version"
window_wait=30     # seconds for the window to appear
step_wait=15       # seconds for one step's visible result (a dialog shown or gone, a file written)
run_limit=60       # seconds the program may run in all

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ -n "$version" ] || fail "no version in $build/generated/VynVersion.h"

# A failed step while the program runs: the screen as it was is kept for whoever reads the log,
# then the program is stopped.
stop_and_fail() {
    local picture=$build/smoke-failed-$case_name.png
    import -window root "$picture" 2>/dev/null && echo "the screen at the failure: $picture" >&2
    kill "$pid" 2>/dev/null
    fail "$@"
}

# Starts the program in the background ($pid) and waits for its window.
start_program() {
    export QT_QPA_PLATFORM=xcb
    timeout "$run_limit" "$vyn" "$@" &
    pid=$!
    "$tool" wait "$title" "$window_wait" || { stop_and_fail "no window"; }
}

# Closes the window the way a window manager does and expects the exit code 0.
close_program() {
    "$tool" close "$title" || fail "could not ask the window to close"
    wait "$pid"
    local code=$?
    [ "$code" -eq 0 ] || fail "exit code $code (124: still running after ${run_limit} s)"
    echo "closed with exit code 0"
}

# One step of a person at the keyboard: the keys go to the window titled $1 once it has the focus.
press() {
    local window=$1
    shift
    "$tool" keys "$window" "$step_wait" "$@" || { stop_and_fail "typing $* into \"$window\""; }
}

expect_window() {
    "$tool" wait "$1" "$step_wait" || { stop_and_fail "\"$1\" did not show: $2"; }
}

expect_gone() {
    "$tool" gone "$1" "$step_wait" || { stop_and_fail "\"$1\" did not close: $2"; }
}

# The focus starts in the left box; the tab order is the left box, the right box, "Open". The
# open dialog's name field has the focus; the typed full path and Enter load the file.
open_by_keyboard() {
    local path=$1
    press "$title" Tab Tab Return
    expect_window "Open Source File" "Enter on \"Open\" should open it"
    # The name field completes what is typed from folder listings that arrive while the keys
    # do, so on a busy machine the typed name can come out other than typed. A person who sees
    # the dialog still open after Enter chooses the name field (Alt+N), types the path over
    # whatever it holds, and presses Enter again.
    local attempt
    for attempt in 1 2 3; do
        press "Open Source File" Alt+n Control+a "text:$path"
        "$tool" accept "Open Source File" 5 && break
        [ "$attempt" -lt 3 ] || stop_and_fail "Enter on a typed existing path should accept it"
        echo "the open dialog still shows after Enter; the path is typed again" >&2
    done
    # A window manager gives the focus back to the window once its dialog has gone; the window
    # then puts it back on the control that had it, "Open".
    "$tool" focus "$title" "$step_wait" || { stop_and_fail "the window took no focus"; }
}

# A C file indented with tabs, with tabs after code too, so that every line but the braces changes.
write_tabbed_source() {
    printf '%s\n' \
        '#include <stdio.h>' \
        '' \
        'static int count;	/* lines seen */' \
        '' \
        'int main(void)' \
        '{' \
        '	int c;' \
        '	while ((c = getchar()) != EOF) {' \
        '		if (c == '"'"'\n'"'"')	/* one more */' \
        '			count++;' \
        '	}' \
        '	printf("%d\n", count);' \
        '	return 0;' \
        '}' >"$1"
}

# A scratch folder (removed at exit) with work/count_lines.c, a tab-indented source, and
# expected.c beside work/, what vyn-convert (the first argument) makes of it at the start-up options.
prepare_work_file() {
    local convert=$1
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir "$scratch/work"
    write_tabbed_source "$scratch/work/count_lines.c"
    "$convert" --to-spaces -w 8 "$scratch/work/count_lines.c" >"$scratch/expected.c" ||
        fail "vyn-convert failed"
    cmp -s "$scratch/work/count_lines.c" "$scratch/expected.c" &&
        fail "the sample holds no tab: nothing to convert"
}

# In the open save dialog: accepts the proposed name (the loaded file's own), answers Yes to the
# overwrite question, and checks that the file now holds the expected bytes and that nothing else
# was left in its folder once the program is closed.
accept_save_over() {
    local source=$1
    press "Save Source File" Return
    expect_gone "Save Source File" "Enter on the proposed name should accept it"
    expect_window "Error!" "saving over an existing file should ask first"
    press "Error!" Return  # Yes is the default answer
    expect_gone "Error!" "Enter should answer the question"
    "$tool" same "$source" "$scratch/expected.c" "$step_wait" ||
        { stop_and_fail "the saved file is not the converted text"; }
    close_program
    local left
    left=$(ls -A "$scratch/work")
    [ "$left" = count_lines.c ] || fail "the folder holds more than the saved file: $left"
}

# Open, convert at the start-up options, save over the same file, and compare its bytes.
run_open_save() {
    prepare_work_file "$1"
    local source=$scratch/work/count_lines.c

    start_program
    open_by_keyboard "$source"
    # From "Open": the direction box, "Strip excess spacing", ("Truncate trailing spaces" is
    # disabled while converting tabs to spaces and is passed over), the tab-width box, "Save".
    # Keys typed while the window is taking the focus back from the open dialog can be lost: the
    # window then shows the focus on "Open" and nothing else changed. A person who sees no save
    # dialog gives the window the focus and types the same keys again.
    local attempt
    for attempt in 1 2; do
        press "$title" Tab Tab Tab Tab Return
        "$tool" wait "Save Source File" 8 && break
        [ "$attempt" -lt 2 ] || stop_and_fail "Enter on \"Save\" should open it"
        echo "no save dialog after the keys; they are typed again" >&2
        "$tool" focus "$title" "$step_wait" || { stop_and_fail "the window took no focus"; }
    done
    # The save dialog proposes the loaded file's own path; Enter accepts it.
    accept_save_over "$source"
    echo "saved over the source: the bytes of vyn-convert --to-spaces -w 8"
}

# `vyn FILE`: the file is loaded at start, as a drop; Save from the keyboard writes it over itself.
run_file_argument() {
    prepare_work_file "$1"
    local source=$scratch/work/count_lines.c

    # A relative name, as a shell passes it; the window must make it a full path.
    cd "$scratch/work" || fail "no work folder"
    start_program count_lines.c
    cd / || fail "cannot leave the work folder"
    # The focus starts in the left box. To "Save": the right box, "Open", the direction box,
    # "Strip excess spacing", (the disabled "Truncate trailing spaces" passed over), the
    # tab-width box, "Save".
    press "$title" Tab Tab Tab Tab Tab Tab Return
    expect_window "Save Source File" "Enter on \"Save\" should open it"
    # The dialog proposes the file named at start, loaded; Enter accepts it.
    accept_save_over "$source"
    echo "vyn FILE loaded FILE; saved over it: the bytes of vyn-convert --to-spaces -w 8"
}

same_picture() {
    compare -metric AE "$1" "$2" null: >/dev/null 2>&1
}

# Waits until the window's picture differs from BEFORE and then stays the same over three looks
# in a row: the program has drawn what the last keys changed. Keeps that picture.
keep_settled_picture() {
    local window=$1 before=$2 picture=$3
    local previous=$scratch/previous.png current=$scratch/current.png
    local deadline=$((SECONDS + step_wait)) same=0
    cp "$before" "$previous"
    while [ "$same" -lt 2 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the window did not settle within ${step_wait} s"
        sleep 0.1 # the pause between two looks at the screen, not a wait for the program
        import -window "$window" "$current" || fail "no screenshot"
        if ! same_picture "$previous" "$current"; then
            same=0
        elif ! same_picture "$current" "$before"; then
            same=$((same + 1))
        fi
        mv "$current" "$previous"
    done
    mv "$previous" "$picture"
}

# Opens SOURCE, chooses "4 Spaces per Tab" with the Up key in the tab-width box and leaves the
# focus in the left box; keeps the window's picture.
run_screenshot() {
    local source=$1 picture=$2
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    start_program
    open_by_keyboard "$(realpath "$source")"
    local window
    window=$("$tool" id "$title") || fail "no window id"
    import -window "$window" "$scratch/before.png" || fail "no screenshot"
    # From "Open" to the tab-width box; each Up steps one width down, 8 to 4, converting each
    # time; then past "Save" round to the left box.
    press "$title" Tab Tab Tab Up Up Up Up Tab Tab
    keep_settled_picture "$window" "$scratch/before.png" "$picture"
    echo "screenshot: $picture"
    close_program
}

# Inside the X server: start, wait for the window, act, close, judge.
run_under_x() {
    local mode=$1
    shift
    start_program "$@"
    case $mode in
        window)
            import -window root "$build/smoke-shot.png" || fail "no screenshot"
            echo "screenshot: $build/smoke-shot.png"
            ;;
        arguments)
            "$tool" unopened "$fifo" || { stop_and_fail "the argument was opened"; }
            ;;
    esac
    close_program
}

case $case_name in
    window | arguments | open-save | file-argument | screenshot)
        if [ "${SMOKE_INSIDE_X:-}" = 1 ]; then
            case $case_name in
                arguments)
                    scratch=$(mktemp -d)
                    trap 'rm -rf "$scratch"' EXIT
                    fifo=$scratch/source.asm
                    mkfifo "$fifo"
                    # A file to open, and options the program's toolkit would obey if it read them.
                    run_under_x arguments "$fifo" -platform offscreen
                    ;;
                open-save) run_open_save "$5" ;;
                file-argument) run_file_argument "$5" ;;
                screenshot) run_screenshot "$5" "$6" ;;
                *) run_under_x window ;;
            esac
            exit 0
        fi
        # The search for a free display starts at a random number: other test runs on the same
        # machine start their own X servers, and two searches from the same number can collide.
        SMOKE_INSIDE_X=1 exec xvfb-run -a -n $((100 + RANDOM % 800)) \
            -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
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
