#!/usr/bin/env bash
# The proofs beyond the main test suite, for CI, each through its workflow
# preset (CMakePresets.json):
#  1. the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer
#     (workflow asan; any report halts the test that made it),
#  2. the many-thread test under ThreadSanitizer (workflow tsan-threads), and
#     in the same tree the gconv adapter's thread tests (label gconv.threads:
#     iconv(3) from many threads, and while the process exits),
#  3. valgrind memcheck over every test of the release build that loads a
#     built module or library by path: the labels containing "dlopen"
#     (workflow build-release, then ctest's memcheck mode),
#     and over the gconv adapter's programs for damaged modules and for a
#     JOHAP92 locale (GCONV_TEST_WRAPPER),
#  4. a release tree whose fused converters are capped at the scalar width,
#     built as far as the module and proof tests need and running them, and
#     a tree configured (not built) for aarch64, which has no vector widths,
#  5. every fuzz target for a bounded time (scripts/run-fuzzers.sh, which
#     builds them through the workflow fuzzers).
#
# Usage: scripts/ci-proof.sh [FUZZ_SECONDS]    (default 60 per target)
#   CTEST_PARALLEL_LEVEL=N   tests run at the same time (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."

CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL
fuzz_seconds=${1:-60}
started=$SECONDS
step() { printf '\n==== %s (at %ds)\n' "$*" "$((SECONDS - started))"; }

step "AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite"
cmake --workflow --preset asan

step "ThreadSanitizer: sixteen threads"
cmake --workflow --preset tsan-threads

step "ThreadSanitizer: the gconv adapter's threads"
cmake --build build/tsan --target johab_gconv_adapter iconv_pieces iconv_exit_stress icvconv
GCONV_EXIT_STRESS_RUNS=10 TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/gconv/tsan.supp" \
  ctest --test-dir build/tsan -L '^gconv\.threads$' --output-on-failure

step "valgrind memcheck: the tests that load a built module (release build)"
cmake --workflow --preset build-release
memcheck_options="--error-exitcode=1 --leak-check=full --suppressions=$PWD/tests/proof/valgrind.supp"
if ! ctest --test-dir build/release -T memcheck -L dlopen --output-on-failure \
       --overwrite "MemoryCheckCommand=$(command -v valgrind)" \
       --overwrite "MemoryCheckCommandOptions=$memcheck_options"; then
  grep -L 'ERROR SUMMARY: 0 errors' build/release/Testing/Temporary/MemoryChecker.*.log | head -n 5 |
    xargs -r cat
  exit 1
fi

step "valgrind memcheck: the gconv adapter's damaged modules and JOHAP92 locale (release build)"
GCONV_TEST_WRAPPER="valgrind -q $memcheck_options" \
  ctest --test-dir build/release -R '^gconv\.(damaged_module|locale)$' --output-on-failure

step "fused converters capped at scalar: the module and proof tests"
cmake --preset release -B build/scalar-cap -DICV_FUSED_ISA_CAP=scalar > /dev/null
cmake --build build/scalar-cap --target tests/modules/all tests/proof/all
for dir in tests/modules tests/proof; do
  ctest --test-dir "build/scalar-cap/$dir" --output-on-failure
done

step "configure for aarch64 (not built)"
cmake --preset release -B build/aarch64-configure --fresh \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 > /dev/null

step "libFuzzer: ${fuzz_seconds}s per target"
bash scripts/run-fuzzers.sh "$fuzz_seconds"

step "all proofs passed"
