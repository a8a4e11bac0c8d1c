#!/usr/bin/env bash
# icvconv against iconv(1), JOHAB to UCS-2BE (or to TO), on a large file:
# throughput (median of RUNS runs, output to /dev/null) and peak memory, at
# two file sizes so that memory growing with the file shows.
#
#   bench/cli_vs_iconv.sh [BUILD_DIR] [SIZE_MB] [RUNS] [TO] [TARGET]
#
# BUILD_DIR defaults to build/bench (the bench preset), SIZE_MB to 100,
# RUNS to 5. The input is the Korean corpus repeated, or generated Korean
# prose when the corpus is absent.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/bench}
size_mb=${2:-100}
runs=${3:-5}
to=${4:-UCS-2BE}
target=${5:-8}
icvconv=$build/bin/icvconv
writer=$build/bin/module_vs_iconv_bench

for tool in "$icvconv" "$writer" /usr/bin/time; do
  if [ ! -x "$tool" ]; then
    echo "cli_vs_iconv: $tool is missing (build the bench preset first)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One input of the given size in bytes; the corpus when there is one.
make_input() {
  local bytes=$1 path=$2
  "$writer" --write-input corpus "$path" "$bytes" 2>/dev/null ||
    "$writer" --write-input korean_prose "$path" "$bytes"
}

# Median wall time in seconds of "$@" with output to /dev/null.
median_seconds() {
  local times=() start end
  for ((k = 0; k < runs; k++)); do
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# Peak resident memory in kB of "$@" with output to /dev/null.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

small_mb=$((size_mb / 10 > 0 ? size_mb / 10 : 1))
big=$work/big.johab
small=$work/small.johab
make_input $((size_mb * 1000000)) "$big"
make_input $((small_mb * 1000000)) "$small"
bytes=$(stat -c %s "$big")

ours=("$icvconv" -f JOHAB -t "$to")
system=(iconv -f JOHAB -t "$to")

# Both must take the whole file and write as many bytes; in UTF-8 the
# system's won sign for 0x5C is two bytes longer than the backslash.
out_ours=$("${ours[@]}" "$big" | wc -c)
out_system=$("${system[@]}" "$big" | wc -c)
if [ "$to" != UCS-2BE ]; then
  backslashes=$(tr -cd '\134' < "$big" | wc -c)
  out_ours=$((out_ours + 2 * backslashes))
fi
if [ "$out_ours" != "$out_system" ]; then
  echo "cli_vs_iconv: icvconv wrote $out_ours bytes, iconv(1) $out_system" >&2
  exit 1
fi

t_ours=$(median_seconds "${ours[@]}" "$big")
t_system=$(median_seconds "${system[@]}" "$big")
m_ours=$(peak_kb "${ours[@]}" "$big")
m_system=$(peak_kb "${system[@]}" "$big")
m_ours_small=$(peak_kb "${ours[@]}" "$small")
m_system_small=$(peak_kb "${system[@]}" "$small")

mbps() { awk -v b="$bytes" -v t="$1" 'BEGIN { printf "%.0f", b / t / 1e6 }'; }
printf '\nicvconv against iconv(1), JOHAB -> %s, %.1f MB file, median of %s runs\n' \
  "$to" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$runs"
printf '%-10s %10s %8s %22s %22s\n' tool seconds MB/s "peak RSS ${size_mb} MB" "peak RSS ${small_mb} MB"
printf '%-10s %10.3f %8s %19s kB %19s kB\n' icvconv "$t_ours" "$(mbps "$t_ours")" "$m_ours" "$m_ours_small"
printf '%-10s %10.3f %8s %19s kB %19s kB\n' 'iconv(1)' "$t_system" "$(mbps "$t_system")" "$m_system" "$m_system_small"
printf 'throughput ratio %.2fx (target %sx)\n' "$(awk -v a="$t_system" -v b="$t_ours" 'BEGIN { print a / b }')" "$target"
