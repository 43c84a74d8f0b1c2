#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) one after the other, each for a time or a number of executions,
# whichever ends first, and merges what it found into the minimised corpus in fuzz/corpus/<target>. Appends the
# figures of each run (executions, seconds, corpus files) to fuzz/figures.md. Findings (crashes, leaks, timeouts,
# out-of-memory) land in build/fuzz/findings/; the script then exits non-zero.
#
#   bash fuzz/run-all.sh [-t seconds] [-r executions] [target...]     (defaults: 1800 s, 10,000,000 executions)
#
# One fuzzer process at a time, at low priority; the targets' scratch folders go to /dev/shm where it exists
# (the file routines sync every write).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=1800
runs=10000000
while getopts "t:r:" option; do
    case $option in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))

# target: dictionary and largest input
declare -A dictOf=(
    [fuzz_json]=json [fuzz_order_document]=json [fuzz_settings]=json [fuzz_create_xrechnung]=json
    [fuzz_rtf]=rtf [fuzz_message]=pipe [fuzz_dataset]=dataset [fuzz_info_lines]=info_lines
    [fuzz_accounts]=accounts [fuzz_field_checks]=xml [fuzz_writer_text]=xml [fuzz_cp1252]=xml [fuzz_iso_date]=json
    [fuzz_preview_reader]=ubl [fuzz_cii_reader]=cii [fuzz_hybrid_extract]=pdf)
declare -A maxLenOf=(
    [fuzz_json]=8192 [fuzz_order_document]=8192 [fuzz_settings]=4096 [fuzz_create_xrechnung]=8192
    [fuzz_rtf]=4096 [fuzz_message]=4096 [fuzz_dataset]=4096 [fuzz_info_lines]=2048
    [fuzz_accounts]=8192 [fuzz_field_checks]=512 [fuzz_writer_text]=2048 [fuzz_cp1252]=1024 [fuzz_iso_date]=64
    [fuzz_preview_reader]=16384 [fuzz_cii_reader]=16384 [fuzz_hybrid_extract]=16384)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_json fuzz_order_document fuzz_settings fuzz_rtf fuzz_message fuzz_dataset fuzz_info_lines
             fuzz_accounts fuzz_field_checks fuzz_create_xrechnung fuzz_cp1252 fuzz_iso_date fuzz_writer_text
             fuzz_preview_reader fuzz_cii_reader fuzz_hybrid_extract)
fi

if [ "${XR_FUZZ_NO_BUILD:-0}" != 1 ]; then
    cmake --preset fuzz >/dev/null
    cmake --build build/fuzz -j2 --target "${targets[@]}"
fi
if [ -z "${XR_FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
elif [ -n "${XR_FUZZ_TMPDIR:-}" ]; then
    export TMPDIR=$XR_FUZZ_TMPDIR
fi
findings=build/fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "${targets[@]}"; do
    fuzzer=build/fuzz/fuzz/$target
    corpus=fuzz/corpus/$target
    mkdir -p "$corpus" "$work/$target.new" "$work/$target.merged"
    # The inputs of mended findings (fuzz/regressions/<target>) seed the run too; merges leave them alone.
    regressions=
    [ -d "fuzz/regressions/$target" ] && regressions=fuzz/regressions/$target
    options=(-dict="fuzz/dict/${dictOf[$target]}.dict" -max_len="${maxLenOf[$target]}" -timeout=10
             -rss_limit_mb=2048)
    echo "== $target: up to $seconds s or $runs executions"
    start=$(date +%s)
    result=clean
    nice -n 10 "$fuzzer" "${options[@]}" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$work/$target.new" "$corpus" $regressions >"$work/$target.log" 2>&1 ||
        { result=finding; status=1; }
    elapsed=$(($(date +%s) - start))
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
    tail -n 25 "$work/$target.log"
    cp "$work/$target.log" "$findings/$target.log"
    # The minimised union of the old corpus and the new finds replaces the corpus; edges without hit counts
    # keep the corpus small.
    if nice -n 10 "$fuzzer" "${options[@]}" -merge=1 -use_counters=0 "$work/$target.merged" "$corpus" "$work/$target.new" \
        >"$work/$target.merge.log" 2>&1 && [ -n "$(ls -A "$work/$target.merged")" ]; then
        rm -rf "$corpus"
        mv "$work/$target.merged" "$corpus"
    else
        echo "merge failed; corpus left as it was (see $findings/$target.merge.log)"
        cp "$work/$target.merge.log" "$findings/"
        status=1
    fi
    files=$(find "$corpus" -type f | wc -l)
    printf '| %s | %s | %s | %s | %s | %s |\n' "$(date -u +%Y-%m-%d)" "$target" "${executions:-?}" "$elapsed" \
        "$files" "$result" >>fuzz/figures.md
done
exit "$status"
