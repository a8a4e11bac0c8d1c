#!/usr/bin/env bash
# Given a pair and its modules capped at each width, narrowest first, as
# WIDTH=PATH (scalar=... ssse3=... ...), fails when one holds the entry of a
# width above its cap (<pair>_fused_<width>) or lacks one up to it.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PAIR scalar=MODULE [WIDTH=MODULE...]"; exit 2; }
pair=$1
shift
widths=()
modules=()
for item in "$@"; do
  widths+=("${item%%=*}")
  modules+=("${item#*=}")
done
status=0
for rank in "${!widths[@]}"; do
  module=${modules[rank]}
  symbols=$(nm "$module")
  for other in "${!widths[@]}"; do
    entry=${pair}_fused_${widths[other]}
    if grep -qw "$entry" <<<"$symbols"; then present=1; else present=0; fi
    if [ "$other" -le "$rank" ] && [ $present = 0 ]; then
      echo "$module (cap ${widths[rank]}) lacks $entry"; status=1
    elif [ "$other" -gt "$rank" ] && [ $present = 1 ]; then
      echo "$module (cap ${widths[rank]}) holds $entry"; status=1
    fi
  done
done
exit $status
