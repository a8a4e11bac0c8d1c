#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target (fuzz/fuzz_*.cpp) for a
# bounded time, several at once, starting from the committed seed corpus and
# what earlier runs in this build tree found. Prints the executions of each.
#
# Usage: scripts/run-fuzzers.sh [SECONDS]      (default 60 per target)
#   FUZZ_JOBS=N   targets run at the same time (default: the number of cores)
# A longer run, e.g. ten minutes per target: scripts/run-fuzzers.sh 600
#
# A finding is kept in build/fuzz/fuzz-work/<target>/artifacts/; minimise it
# with <target> -minimize_crash=1 <file>, then commit it under
# tests/proof/regressions/<target>/ so that every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build/fuzz
work=$build/fuzz-work

cmake --workflow --preset fuzzers

targets=()
for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done

# Leaves the fuzzer's exit status in $work/<target>/status.
run_target() {
  local target=$1 seeds=() status=0
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  rm -f "$work/$target/status"
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix="$work/$target/artifacts/" \
    "$work/$target/corpus" "${seeds[@]}" >"$work/$target/log" 2>&1 || status=$?
  echo "$status" >"$work/$target/status"
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  status=$(cat "$work/$target/status" 2>/dev/null || echo lost)
  log="$work/$target/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf '%-28s %12s executions (%s/s)  %s\n' "$target" "${runs:-?}" "${rate:-?}" \
    "$([ "$status" = 0 ] && echo ok || echo "FAILED (exit $status)")"
  if [ "$status" != 0 ]; then
    failed=1
    tail -n 40 "$log"
    ls -l "$work/$target/artifacts/" || true
  fi
done
exit "$failed"
