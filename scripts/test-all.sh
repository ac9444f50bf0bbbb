#!/usr/bin/env bash
# Runs everything that must hold: the suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# a short bounded fuzz run, and last the suite itself (its summary line ends the output).
set -euo pipefail
# The build folders and their flags come from CMakePresets.json.
jobs=${1:-$(nproc)}
build=build asan_build=build-asan fuzz_build=build-fuzz
quiet_build() { scripts/quiet-build.sh "$1" "$jobs"; }

echo "== sanitizer build (ASan + UBSan)"
[ -f "$asan_build/build.ninja" ] || cmake --preset asan >/dev/null
quiet_build "$asan_build"
# Leaks are checked too; the suppressions name only caches kept by system libraries, never ours.
repo=$(cd "$(dirname "$0")/.." && pwd)
asan_log="$(cd "$asan_build" && pwd)/ctest.log"
if ! (cd "$asan_build" &&
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$repo/tests/lsan.supp:print_suppressions=0" \
        ctest -j "$jobs" --output-on-failure -E 'smoke' >"$asan_log" 2>&1); then
    grep -v -E '^ +Start +[0-9]+:|Test +#[0-9]+: .* Passed' "$asan_log"
    echo "The sanitizer suite failed; its whole log is $asan_log"
    exit 1
fi
grep -E "tests passed" "$asan_log"

echo "== fuzzing (bounded)"
[ -f "$fuzz_build/build.ninja" ] || cmake --preset fuzz >/dev/null
quiet_build "$fuzz_build"
scripts/fuzz-run.sh "$fuzz_build" 60

echo "== test suite"
cd "$build" && ctest -j "$jobs" --output-on-failure
