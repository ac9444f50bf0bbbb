#!/usr/bin/env bash
# Runs everything that must hold: the suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# a short bounded fuzz run, and last the suite itself (its summary line ends the output).
set -euo pipefail
build=$1 asan_build=$2 fuzz_build=$3 jobs=$4
quiet_build() { scripts/quiet-build.sh "$1" "$jobs"; }

echo "== sanitizer build (ASan + UBSan)"
[ -f "$asan_build/build.ninja" ] || cmake -S . -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVYN_SANITIZE=ON >/dev/null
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
if [ ! -f "$fuzz_build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYN_FUZZ=ON -DVYN_WINDOW=OFF >/dev/null
fi
quiet_build "$fuzz_build"
scripts/fuzz-run.sh "$fuzz_build" 60

echo "== test suite"
cd "$build" && ctest -j "$jobs" --output-on-failure
