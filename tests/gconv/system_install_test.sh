#!/usr/bin/env bash
# The install component gconv and its way back, tested in a private mount
# namespace over a copy of the C library's gconv directory, so the machine's
# own directory never changes (checked from outside). Inside: iconv(1) and
# iconv(3) through the system cache, threads, a setuid program that must use
# the system install whatever GCONV_PATH says, and the uninstall.
#   system_install_test.sh BUILD_DIR GCONV_DIR ICVCONV ICONV_PIECES SAMPLES SANITIZED
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
build=$1 system_gconv=$2 icvconv=$3 pieces=$4 samples=$5
skip=77
if [ "${6:-no}" = yes ]; then
    echo "SKIP: a sanitized adapter cannot load into the system's iconv(1)"; exit $skip
fi

if [ "${1:-}" != --inside ]; then
    if [ -z "$system_gconv" ] || [ ! -f "$system_gconv/gconv-modules" ]; then
        echo "SKIP: no gconv directory of the C library"; exit $skip
    fi
    if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
        echo "SKIP: needs root and unshare --mount"; exit $skip
    fi
    fingerprint() { (cd "$system_gconv" && find . -printf '%p %y %l %s %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
    before=$(fingerprint)
    status=0
    unshare --mount --propagation private bash "$0" --inside "$@" || status=$?
    after=$(fingerprint)
    if [ "$before" != "$after" ]; then
        echo "FAIL: the machine's own $system_gconv changed"; exit 1
    fi
    echo "the machine's own $system_gconv is untouched"
    exit $status
fi

shift
build=$1 system_gconv=$2 icvconv=$3 pieces=$4 samples=$5
gconv_dir=""  # no GCONV_PATH: the system install only
# shellcheck source=gconv_test_lib.sh
. "$(dirname "$0")/gconv_test_lib.sh"
chmod 755 "$scratch"

cp -a "$system_gconv" "$scratch/gconv-copy"
cp -a "$system_gconv" "$scratch/gconv-pristine"
mount --bind "$scratch/gconv-copy" "$system_gconv"

"$icvconv" -f JOHAB -t UCS-2BE "$samples/hello.johab" | system_iconv -f UCS-2BE -t UTF-8 >"$scratch/hello.utf8"
cp "$samples/hello.johab" "$scratch/hello.johab"
chmod 644 "$scratch"/hello.*

# Before the install the C library knows no JOHAP92.
checks=$((checks + 1))
if env -u GCONV_PATH iconv -f JOHAP92 -t UTF-8 </dev/null 2>/dev/null; then fail "JOHAP92 known before the install"; fi

cmake --install "$build" --component gconv --prefix "$scratch/prefix" >"$scratch/install.log"
chmod -R a+rX "$scratch/prefix"

env -u GCONV_PATH iconv -f JOHAP92 -t UTF-8 "$scratch/hello.johab" >"$scratch/out"
check_same "iconv(1) through the system cache, JOHAP92 -> UTF-8" "$scratch/hello.utf8" "$scratch/out"
env -u GCONV_PATH iconv -f UTF-8 -t JOHAP92 "$scratch/hello.utf8" >"$scratch/out"
check_same "iconv(1) through the system cache, UTF-8 -> JOHAP92" "$scratch/hello.johab" "$scratch/out"
env -u GCONV_PATH "$pieces" JOHAP92 UTF-8 3 0 <"$scratch/hello.johab" >"$scratch/out"
check_same "iconv(3) through the system cache, room 3" "$scratch/hello.utf8" "$scratch/out"
checks=$((checks + 1))
env -u GCONV_PATH iconv -l >"$scratch/list"  # whole, so that grep -q cannot cut iconv short
grep -qw JOHAP92 "$scratch/list" || fail "iconv -l does not list JOHAP92"
# Under the cache every conversion has steps of its own.
for mode in keep open; do
    env -u GCONV_PATH "$pieces" UTF-8 JOHAP92 0 0 8 30 $mode <"$scratch/hello.utf8" >"$scratch/out"
    check_same "threads ($mode) through the system cache" "$scratch/hello.johab" "$scratch/out"
done

# A directory that, if a program honoured GCONV_PATH, would make JOHAP92 mean EUC-KR.
mkdir -p "$scratch/decoy"
printf 'alias\tJOHAP92//\tEUC-KR//\n' >"$scratch/decoy/gconv-modules"
chmod -R a+rX "$scratch/decoy"
GCONV_PATH="$scratch/decoy" "$pieces" JOHAP92 UTF-8 <"$scratch/hello.johab" >"$scratch/out" 2>/dev/null || true
checks=$((checks + 1))
cmp -s "$scratch/hello.utf8" "$scratch/out" && fail "the decoy GCONV_PATH changes nothing for a plain program"
# The same program setuid root, run by an ordinary user: the C library ignores
# GCONV_PATH and takes the system install.
cp "$pieces" "$scratch/pieces-setuid"
chmod 4755 "$scratch/pieces-setuid"
GCONV_PATH="$scratch/decoy" setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$scratch/pieces-setuid" JOHAP92 UTF-8 <"$scratch/hello.johab" >"$scratch/out"
check_same "a setuid program under a decoy GCONV_PATH uses the system install" "$scratch/hello.utf8" "$scratch/out"

# The way back leaves the directory as it was.
cmake -P "$build/uninstall_gconv.cmake" >"$scratch/uninstall.log"
checks=$((checks + 1))
if env -u GCONV_PATH iconv -f JOHAP92 -t UTF-8 </dev/null 2>/dev/null; then fail "JOHAP92 still known after the uninstall"; fi
checks=$((checks + 1))
diff -r --no-dereference "$scratch/gconv-pristine" "$scratch/gconv-copy" >"$scratch/diff" ||
    fail "the uninstall leaves a different directory: $(head -5 "$scratch/diff")"


finish
