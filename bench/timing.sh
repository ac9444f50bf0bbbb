# How the benchmark scripts time a whole process, sourced by bench/cli.sh, bench/walk.sh and
# bench/run-large.sh. What to time, and against what, is theirs.

# best_of_3 <command...>: "<wall> <cpu>" in seconds for the fastest of three runs, the CPU time
# (user + system) being that run's. Standard output is discarded; the exit status is not judged,
# since a --check run exits 1 when files would change. The CPU time shows what a loaded machine
# hides in waiting.
best_of_3() {
    local best_wall="" best_cpu="" line wall cpu
    for _ in 1 2 3; do
        line=$( { TIMEFORMAT='%3R %3U %3S'; time "$@" >/dev/null || true; } 2>&1 | tail -n 1)
        wall=$(awk '{ print $1 }' <<<"$line")
        cpu=$(awk '{ printf "%.3f", $2 + $3 }' <<<"$line")
        if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
            best_wall=$wall best_cpu=$cpu
        fi
    done
    echo "$best_wall $best_cpu"
}

# peak_mib <command...>: the peak resident memory of one run, in MiB.
peak_mib() {
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'
}
