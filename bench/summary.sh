# The summary table of the benchmarks, sourced by the run scripts and by scripts/bench-all.sh.
# Each run script appends "name value" lines to $VYN_BENCH_RESULTS and table rows (figure, value,
# unit, target, verdict) to $VYN_BENCH_ROWS; print_summary shows the rows and counts the misses.
# What is measured, and how, is the run scripts' business.
results=${VYN_BENCH_RESULTS:?set VYN_BENCH_RESULTS to the results file}
rows=${VYN_BENCH_ROWS:?set VYN_BENCH_ROWS to the rows file}
value() { awk -v k="$1" '$1 == k { v = $2 } END { print v }' "$results"; }
# row <figure> <value> <unit> <target text> <at-most|at-least> <limit>
row() {
    local verdict
    if [ -z "$2" ]; then
        verdict=MISSED
    elif awk -v v="$2" -v l="$6" -v d="$5" 'BEGIN { exit !(d == "at-most" ? v <= l : v >= l) }'; then
        verdict=met
    else
        verdict=MISSED
    fi
    [ "$3" != s ] || [ -z "$2" ] || set -- "$1" "$(printf '%.3f' "$2")" "${@:3}"
    printf '%-48s %10s %-3s %-36s %s\n' "$1" "${2:-none}" "$3" "$4" "$verdict" >>"$rows"
}
note() { printf '%-48s %10s %-3s %-36s %s\n' "$1" "$2" "$3" "$4" "-" >>"$rows"; }
# median_change <window_bench options output>: the median wall-clock time of its option changes.
median_change() {
    awk '$1 ~ /^option_.*_wall_s$/ && $1 != "option_worst_wall_s" { print $2 }' <<<"$1" |
        sort -g | awk '{ v[NR] = $1 } END { if (NR) print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
}


# print_summary <load average before>: the table; exits non-zero when a target was missed.
print_summary() {
    local missed
    missed=$(awk '$NF == "MISSED"' "$rows" | wc -l)
    echo "== summary ($(nproc) cores; load average $1 before, $(cut -d' ' -f1-3 /proc/loadavg) after)"
    printf '%-48s %10s %-3s %-36s %s\n' "figure" "value" "" "target" "verdict"
    cat "$rows"
    if [ "$missed" -eq 0 ]; then
        echo "every target met"
    else
        echo "$missed target(s) missed"
    fi
    [ "$missed" -eq 0 ]
}
