#!/usr/bin/env bash
# A module behind the adapter cut short, as an interrupted install leaves it:
# the conversion is unsupported (iconv_open fails), never a crash in dlopen.
# The adapter and its directory are copied, with the link beside the adapter
# leading to a module directory holding the damaged file.
# A module that loads but fails with an errno no module uses stops the
# conversion as illegal input, never an abort in the C library.
#   damaged_module_test.sh GCONV_DIR ICONV_PIECES SANITIZED ODD_MODULE
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
build_gconv=$1 pieces=$2 sanitized=$3 odd_module=$4
# shellcheck source=gconv_test_lib.sh
. "$(dirname "$0")/gconv_test_lib.sh"
modules=$(readlink -f "$build_gconv/ICV-JOHAP92-modules")
gconv_dir=$scratch/gconv
mkdir "$gconv_dir" "$scratch/modules"
cp "$build_gconv/ICV-JOHAP92.so" "$build_gconv/gconv-modules" "$gconv_dir/"
ln -s ../modules "$gconv_dir/ICV-JOHAP92-modules"

expect_unsupported() {  # what from to
    local status=0
    adapter_pieces "$2" "$3" </dev/null >/dev/null 2>"$scratch/err" || status=$?
    checks=$((checks + 1))
    if [ "$status" -ne 2 ] || ! grep -q "Invalid argument" "$scratch/err"; then
        fail "$1: iconv_open $2 -> $3 gave exit status $status: $(head -2 "$scratch/err")"
    fi
    [ "$sanitized" = yes ] && return
    status=0
    printf 'A' | adapter_iconv -f "$2" -t "$3" >/dev/null 2>"$scratch/err" || status=$?
    checks=$((checks + 1))
    if [ "$status" -ne 1 ] || ! grep -q "not supported" "$scratch/err"; then
        fail "$1: iconv(1) $2 -> $3 gave exit status $status: $(head -2 "$scratch/err")"
    fi
}

# Each module with a conversion that goes through it: JOHAP92 -> UTF-8 is the
# UTF-8 module's own step, JOHAP92 -> UTF-16LE the UCS-2BE module's through INTERNAL.
while read -r module from to; do
    size=$(stat -c %s "$modules/$module.so")
    for keep in 0 64 4000 20000 65536 150000 $((size - 1)); do
        # A module smaller than the cut (a build capped at the scalar width) is whole.
        [ "$keep" -lt "$size" ] || continue
        rm -f "$scratch/modules/"*
        cp "$modules/"*.so "$scratch/modules/"
        head -c "$keep" "$modules/$module.so" >"$scratch/modules/$module.so"
        expect_unsupported "$module.so cut to $keep bytes" "$from" "$to"
    done
done <<LIST
JOHAP92@UCS-2BE JOHAP92 UTF-16LE
JOHAP92@UTF-8 JOHAP92 UTF-8
UCS-2BE@JOHAP92 UTF-8 JOHAP92
LIST
# A module that fails every call with ENOSPC, in place of each forward module.
while read -r module to; do
    rm -f "$scratch/modules/"*
    cp "$modules/"*.so "$scratch/modules/"
    cp "$odd_module" "$scratch/modules/$module.so"
    status=0
    printf 'AB' | adapter_pieces JOHAP92 "$to" >/dev/null 2>"$scratch/err" || status=$?
    checks=$((checks + 1))
    if [ "$status" -ne 1 ] || ! grep -q "EILSEQ at 0" "$scratch/err"; then
        fail "$module.so failing with ENOSPC: exit status $status: $(head -2 "$scratch/err")"
    fi
done <<LIST
JOHAP92@UCS-2BE UTF-16LE
JOHAP92@UTF-8 UTF-8
LIST

# The same directory with whole modules converts.
cp "$modules/"*.so "$scratch/modules/"
for to in UTF-8 UTF-16LE; do
    printf 'A\x88\x61' | adapter_pieces JOHAP92 "$to" | system_iconv -f "$to" -t UTF-8 >"$scratch/out" 2>&1 || true
    check_text "whole modules convert to $to" "A가" "$(cat "$scratch/out")"
done
finish
