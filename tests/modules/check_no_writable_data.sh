#!/usr/bin/env bash
# Fails when any object of the module has writable data: all state lives in
# the handles. Read-only-after-relocation sections (.data.rel.ro) are fine.
set -euo pipefail
status=0
for object in "$@"; do
  while read -r section bytes _; do
    case "$section" in
      .data|.data.*|.bss|.bss.*|.tdata|.tdata.*|.tbss|.tbss.*)
        case "$section" in .data.rel.ro*) continue ;; esac
        if [ "$bytes" != 0 ]; then
          echo "writable data: $object $section $bytes bytes"
          status=1
        fi ;;
    esac
  done < <(size -A "$object")
done
[ $# -gt 0 ] || { echo "no objects given"; exit 1; }
exit $status
