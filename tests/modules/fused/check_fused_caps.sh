#!/usr/bin/env bash
# Given the modules capped at scalar, ssse3 and avx2 (in that order), fails
# when one holds the entry of a width above its cap or lacks its own.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 SCALAR_MODULE SSSE3_MODULE AVX2_MODULE"; exit 2; }
widths=(scalar ssse3 avx2)
modules=("$@")
status=0
for rank in 0 1 2; do
  module=${modules[rank]}
  symbols=$(nm "$module")
  for other in 0 1 2; do
    entry=johap92_ucs2be_fused_convert_${widths[other]}
    if grep -qw "$entry" <<<"$symbols"; then present=1; else present=0; fi
    if [ "$other" -le "$rank" ] && [ $present = 0 ]; then
      echo "$module (cap ${widths[rank]}) lacks $entry"; status=1
    elif [ "$other" -gt "$rank" ] && [ $present = 1 ]; then
      echo "$module (cap ${widths[rank]}) holds $entry"; status=1
    fi
  done
done
exit $status
