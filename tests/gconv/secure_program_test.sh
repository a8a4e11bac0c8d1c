#!/usr/bin/env bash
# A setuid program (AT_SECURE) converts JOHAP92 through an adapter in the C
# library's gconv directory only when the module files and every directory
# above them belong to root and no one else may write them; an ordinary
# program is not held to that. Run in a private mount namespace over a copy
# of the C library's gconv directory, so the machine's own never changes.
#   secure_program_test.sh BUILD_GCONV_DIR SYSTEM_GCONV_DIR ICONV_PIECES SANITIZED ODD_MODULE
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
skip=77
if [ "${4:-no}" = yes ]; then echo "SKIP: a sanitized adapter cannot load into a setuid program"; exit $skip; fi
if [ "${1:-}" != --inside ]; then
    if [ -z "$2" ] || [ ! -f "$2/gconv-modules" ]; then echo "SKIP: no gconv directory of the C library"; exit $skip; fi
    if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null || ! command -v setpriv >/dev/null; then
        echo "SKIP: needs root, unshare --mount and setpriv"; exit $skip
    fi
    exec unshare --mount --propagation private bash "$0" --inside "$@"
fi
shift
build_gconv=$1 system_gconv=$2 pieces=$3 odd_module=$5
gconv_dir=""  # no GCONV_PATH: the system's directory only
# shellcheck source=gconv_test_lib.sh
. "$(dirname "$0")/gconv_test_lib.sh"
chmod 755 "$scratch"

cp -a "$system_gconv" "$scratch/gconv-copy"
mount --bind "$scratch/gconv-copy" "$system_gconv"
mkdir "$scratch/modules"
cp "$(readlink -f "$build_gconv/ICV-JOHAP92-modules")"/*.so "$scratch/modules/"
chmod 755 "$scratch/modules" "$scratch/modules/"*.so
cp "$build_gconv/ICV-JOHAP92.so" "$system_gconv/"
ln -sfn "$scratch/modules" "$system_gconv/ICV-JOHAP92-modules"
mkdir -p "$system_gconv/gconv-modules.d"
grep -v '^#' "$build_gconv/gconv-modules" >"$system_gconv/gconv-modules.d/johap92-test.conf"
iconvconfig

cp "$pieces" "$scratch/pieces-setuid"
chmod 4755 "$scratch/pieces-setuid"
printf 'A\x88\x61' >"$scratch/in.johab"
chmod 644 "$scratch/in.johab"
# JOHAP92 -> UTF-8 goes through the UTF-8 module alone, JOHAP92 -> EUC-KR
# through the UCS-2BE one: each stands for the files it loads.
declare -A module_of=([UTF-8]=JOHAP92@UTF-8.so [EUC-KR]=JOHAP92@UCS-2BE.so)
declare -A expected=([UTF-8]=$(printf 'A\xea\xb0\x80') [EUC-KR]=$(printf 'A\xb0\xa1'))

setuid_converts() {  # what to expected-status
    local status=0
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$scratch/pieces-setuid" JOHAP92 "$2" <"$scratch/in.johab" >"$scratch/out" 2>"$scratch/err" || status=$?
    checks=$((checks + 1))
    if [ "$3" = yes ]; then
        if [ "$status" -ne 0 ] || [ "$(cat "$scratch/out")" != "${expected[$2]}" ]; then
            fail "$1: the setuid program to $2 gave exit status $status: $(head -2 "$scratch/err")"
        fi
    else
        [ "$status" -eq 2 ] || fail "$1: the setuid program to $2 gave exit status $status, not a refused open"
    fi
}
plain_converts() {  # what to
    local out
    out=$(env -u GCONV_PATH "$pieces" JOHAP92 "$2" <"$scratch/in.johab") || true
    check_text "$1: an ordinary program to $2" "${expected[$2]}" "$out"
}

# An untrusted JOHAP92@UTF-8.so leaves the C library the way through INTERNAL
# and the trusted UCS-2BE module; it holds a module that fails every call
# then, so that the output shows which way the text went (an ordinary
# program, which trusts it, fails).
restore() {
    cp "$scratch/real-utf8-module" "$scratch/modules/JOHAP92@UTF-8.so"
    chmod 755 "$scratch" "$scratch/modules" "$scratch/modules/"*.so
    chown 0 "$scratch/modules" "$scratch/modules/"*.so
}
cp "$scratch/modules/JOHAP92@UTF-8.so" "$scratch/real-utf8-module"
for to in UTF-8 EUC-KR; do
    module=$scratch/modules/${module_of[$to]}
    setuid_converts "root's modules in root's directories" "$to" yes
    for damage in "chmod g+w $module" "chown 65534 $module"; do
        if [ "$to" = UTF-8 ]; then
            cp "$odd_module" "$module"
            $damage
            setuid_converts "after $damage (the failing module)" "$to" yes
            checks=$((checks + 1))
            env -u GCONV_PATH "$pieces" JOHAP92 "$to" <"$scratch/in.johab" >/dev/null 2>&1 &&
                fail "after $damage: an ordinary program did not load the failing module"
        else
            $damage
            setuid_converts "after $damage" "$to" no
            plain_converts "after $damage" "$to"
        fi
        restore
    done
    for damage in "chmod o+w $scratch/modules" "chown 65534 $scratch/modules" "chmod o+w $scratch"; do
        $damage
        setuid_converts "after $damage" "$to" no
        plain_converts "after $damage" "$to"
        restore
    done
    setuid_converts "root's modules again" "$to" yes
done
finish
