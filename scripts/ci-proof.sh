#!/usr/bin/env bash
# The proofs beyond the main test suite, for CI:
#  1. the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer
#     (asan preset; any report halts the test that made it),
#  2. the many-thread test under ThreadSanitizer (tsan preset),
#  3. valgrind memcheck over the end-to-end tests of the release build: the
#     tests whose label contains "dlopen" (they load the built module),
#  4. every fuzz target for a bounded time (scripts/run-fuzzers.sh).
#
# Usage: scripts/ci-proof.sh [FUZZ_SECONDS]    (default 60 per target)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${1:-60}
started=$SECONDS
step() { printf '\n==== %s (at %ds)\n' "$*" "$((SECONDS - started))"; }

step "AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

step "ThreadSanitizer: sixteen threads"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target proof_threads_test
ctest --preset tsan -j "$jobs" -L '^proof\.dlopen\.threads$'

step "valgrind memcheck: the end-to-end tests of the release build"
cmake --preset release
cmake --build --preset release -j "$jobs"
memcheck_options="--error-exitcode=1 --leak-check=full --suppressions=$PWD/tests/proof/valgrind.supp"
if ! ctest --test-dir build/release -T memcheck -L dlopen -j "$jobs" --output-on-failure \
       --overwrite "MemoryCheckCommand=$(command -v valgrind)" \
       --overwrite "MemoryCheckCommandOptions=$memcheck_options"; then
  grep -L 'ERROR SUMMARY: 0 errors' build/release/Testing/Temporary/MemoryChecker.*.log | head -n 5 |
    xargs -r cat
  exit 1
fi

step "libFuzzer: ${fuzz_seconds}s per target"
bash scripts/run-fuzzers.sh "$fuzz_seconds"

step "all proofs passed"
