#!/usr/bin/env bash
# A setuid program (AT_SECURE) converts JOHAP92 through an adapter in the C
# library's gconv directory only when the module files and every directory
# above them belong to root and no one else may write them; an ordinary
# program is not held to that. Run in a private mount namespace over a copy
# of the C library's gconv directory, so the machine's own never changes.
#   secure_program_test.sh BUILD_GCONV_DIR SYSTEM_GCONV_DIR ICONV_PIECES SANITIZED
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
build_gconv=$1 system_gconv=$2 pieces=$3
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
expected=$(printf 'A\xea\xb0\x80')

setuid_converts() {  # what expected-status
    local status=0
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$scratch/pieces-setuid" JOHAP92 UTF-8 <"$scratch/in.johab" >"$scratch/out" 2>"$scratch/err" || status=$?
    checks=$((checks + 1))
    if [ "$2" = yes ]; then
        if [ "$status" -ne 0 ] || [ "$(cat "$scratch/out")" != "$expected" ]; then
            fail "$1: the setuid program gave exit status $status: $(head -2 "$scratch/err")"
        fi
    else
        [ "$status" -eq 2 ] || fail "$1: the setuid program gave exit status $status, not a refused open"
    fi
}
plain_converts() {  # what
    local out
    out=$(env -u GCONV_PATH "$pieces" JOHAP92 UTF-8 <"$scratch/in.johab") || true
    check_text "$1: an ordinary program" "$expected" "$out"
}

setuid_converts "root's modules in root's directories" yes
for damage in "chmod g+w $scratch/modules/JOHAP92@UCS-2BE.so" \
              "chown 65534 $scratch/modules/JOHAP92@UCS-2BE.so" \
              "chmod o+w $scratch/modules" \
              "chown 65534 $scratch/modules" \
              "chmod o+w $scratch"; do
    $damage
    setuid_converts "after $damage" no
    plain_converts "after $damage"
    chmod 755 "$scratch" "$scratch/modules" "$scratch/modules/"*.so
    chown 0 "$scratch/modules" "$scratch/modules/"*.so
done
setuid_converts "root's modules again" yes
finish
