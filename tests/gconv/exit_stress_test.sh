#!/usr/bin/env bash
# Threads converting through iconv(3) while the process exits, many times:
# no run may crash, fail a conversion or lose a line of its buffered output.
#   exit_stress_test.sh GCONV_DIR ICONV_EXIT_STRESS SAMPLE RUNS THREADS
# GCONV_EXIT_STRESS_RUNS overrides RUNS (fewer under a sanitizer).
set -euo pipefail
gconv_dir=$1 stress=$2 sample=$3 runs=${GCONV_EXIT_STRESS_RUNS:-$4} threads=$5
lines=2000
out=$(mktemp "${TMPDIR:-/tmp}/gconv-exit.XXXXXX")
trap 'rm -f "$out"' EXIT
failures=0
for ((run = 1; run <= runs; ++run)); do
    status=0
    GCONV_PATH="$gconv_dir" "$stress" "$threads" "$lines" <"$sample" >"$out" || status=$?
    got=$(wc -l <"$out")
    last=$(tail -n 1 "$out")
    if [ "$status" -ne 0 ] || [ "$got" -ne "$lines" ] || [ "$last" != "line $((lines - 1))" ]; then
        echo "FAIL: run $run: exit status $status, $got of $lines lines" >&2
        failures=$((failures + 1))
    fi
done
echo "$runs runs of $threads threads, $failures failed"
[ "$failures" -eq 0 ]
