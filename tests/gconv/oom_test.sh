#!/usr/bin/env bash
# iconv(3) through the adapter in every direction while every allocation
# fails after iconv_open: the output is what it is with memory, from many
# threads at once, and nothing aborts.
#   oom_test.sh GCONV_DIR ICONV_OOM SAMPLES
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
gconv_dir=$1 oom=$2 samples=$3
# shellcheck source=gconv_test_lib.sh
. "$(dirname "$0")/gconv_test_lib.sh"
system_iconv -f UTF-8 -t UCS-2BE "$samples/hello.utf8" >"$scratch/hello.ucs2"
printf 'A\xd4\x41\x88\x61' >"$scratch/stray.johab"
while read -r from to input; do
    checks=$((checks + 1))
    status=0
    GCONV_PATH="$gconv_dir" "$oom" "$from" "$to" 4 <"$input" 2>"$scratch/err" || status=$?
    [ "$status" -eq 0 ] || fail "$from -> $to without memory: exit status $status: $(head -3 "$scratch/err")"
done <<LIST
JOHAP92 UTF-8 $samples/hello.johab
JOHAP92 UCS-2BE $samples/hello.johab
JOHAP92 UTF-16LE//IGNORE $scratch/stray.johab
JOHAP92 UTF-8//IGNORE $scratch/stray.johab
JOHAP92 UTF-16LE $samples/hello.johab
UTF-8 JOHAP92 $samples/hello.utf8
UTF-8 JOHAP92//TRANSLIT $samples/hello.utf8
UCS-2BE JOHAP92 $scratch/hello.ucs2
LIST
finish
