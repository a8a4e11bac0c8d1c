#!/usr/bin/env bash
# Builds the bench preset and runs the benchmarks: the module against
# iconv(3) in one process (whole inputs, small calls, one-shots on one and on
# eight threads; the median ratio of five interleaved runs and its spread),
# the reverse module against iconv(3) the same way (whole inputs), then
# the UTF-8 modules both ways against iconv(3), then icvconv against
# iconv(1) on a 100 MB file, to UCS-2BE and to UTF-8. Prints the tables and
# the machine; the full Google Benchmark output goes to
# build/bench/module_vs_iconv.txt, build/bench/reverse_vs_iconv.txt and
# build/bench/utf8_vs_iconv.txt.
#
#   bench/run.sh [extra Google Benchmark flags, e.g. --benchmark_filter=hangul]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench > /dev/null
cmake --build --preset bench > /dev/null

log=build/bench/module_vs_iconv.txt
build/bench/bin/module_vs_iconv_bench \
  --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_color=false "$@" > "$log" 2>&1
# The widest fused width the processor has, and the cap the bench build
# holds (a build tree configured before keeps the cap it was given).
if grep -qw avx512_vbmi2 /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo; then
  widest=avx512
elif grep -qw avx2 /proc/cpuinfo; then
  widest=avx2
else
  widest='no AVX2'
fi
cap=$(sed -n 's/^ICV_FUSED_ISA_CAP:STRING=//p' build/bench/CMakeCache.txt)
printf 'machine: %s, %s cores; processor width %s, build cap %s\n' \
  "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)" "$(nproc)" \
  "$widest" "${cap:-default}"
sed -n '/^JOHAB -> UCS-2BE/,$p' "$log"

reverse_log=build/bench/reverse_vs_iconv.txt
build/bench/bin/reverse_vs_iconv_bench \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_color=false "$@" > "$reverse_log" 2>&1
sed -n '/^UCS-2BE -> JOHAB/,$p' "$reverse_log"

utf8_log=build/bench/utf8_vs_iconv.txt
build/bench/bin/utf8_vs_iconv_bench \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_color=false "$@" > "$utf8_log" 2>&1
sed -n '/^JOHAP92@UTF-8 against/,$p' "$utf8_log"

bench/cli_vs_iconv.sh build/bench 100 5
bench/cli_vs_iconv.sh build/bench 100 5 UTF-8 10
