#!/usr/bin/env bash
# Given the modules capped at each width, narrowest first (scalar ssse3 avx2
# avx512), fails when one holds the entry of a width above its cap or lacks
# its own.
set -euo pipefail
widths=(scalar ssse3 avx2 avx512)
[ $# -eq ${#widths[@]} ] || { echo "usage: $0 ${widths[*]/%/_MODULE}"; exit 2; }
modules=("$@")
status=0
for rank in "${!widths[@]}"; do
  module=${modules[rank]}
  symbols=$(nm "$module")
  for other in "${!widths[@]}"; do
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
