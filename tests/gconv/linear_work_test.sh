#!/usr/bin/env bash
# The work of a conversion grows in proportion to its input however small the
# caller's output buffer: iconv(3) with 64 bytes of room per call, in every
# direction, on inputs of N, 2N and 4N bytes, counted in instructions
# (callgrind). Doubling the input may add no more than about twice the work
# the first doubling added.
#   linear_work_test.sh GCONV_DIR ICONV_PIECES SAMPLES SANITIZED
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
gconv_dir=$1 pieces=$2 samples=$3
if ! command -v valgrind >/dev/null; then echo "SKIP: no valgrind"; exit 77; fi
if [ "${4:-no}" = yes ]; then echo "SKIP: valgrind cannot run a sanitized build"; exit 77; fi
# shellcheck source=gconv_test_lib.sh
. "$(dirname "$0")/gconv_test_lib.sh"

instructions() {  # from to input: the count, in the file input.count
    { GCONV_PATH="$gconv_dir" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        "$pieces" "$1" "$2" 64 <"$3" 2>&1 >/dev/null || true; } | sed -n 's/.*Collected : //p' >"$3.count"
}
sizes=(50 100 200)

for copies in "${sizes[@]}"; do
    for ((i = 0; i < copies; ++i)); do cat "$samples/hello.johab"; done >"$scratch/$copies.johab"
    system_iconv -f JOHAB -t UTF-8 "$scratch/$copies.johab" >"$scratch/$copies.utf8"
    system_iconv -f JOHAB -t UCS-2BE "$scratch/$copies.johab" >"$scratch/$copies.ucs2"
    # Stray lead bytes to skip, one in every copy.
    sed 's/^/\xd4/' "$scratch/$copies.johab" >"$scratch/$copies.stray"
done

while read -r from to kind; do
    for copies in "${sizes[@]}"; do instructions "$from" "$to" "$scratch/$copies.$kind" & done
    wait
    read -r one two four < <(for copies in "${sizes[@]}"; do cat "$scratch/$copies.$kind.count"; done | xargs)
    checks=$((checks + 1))
    first=$((two - one)) second=$((four - two))
    echo "$from -> $to: $one, $two, $four instructions"
    if [ "$first" -le 0 ] || [ $((second * 10)) -gt $((first * 26)) ]; then
        fail "$from -> $to: the second doubling added $second instructions, the first $first"
    fi
done <<LIST
JOHAP92 UCS-2BE johab
JOHAP92 UTF-8 johab
JOHAP92 UTF-8//IGNORE stray
JOHAP92 UTF-16LE johab
UTF-8 JOHAP92 utf8
UCS-2BE JOHAP92 ucs2
LIST
finish
