#!/usr/bin/env bash
# The Debian packages, built by CPack from the build tree, installed with
# dpkg -i and removed with dpkg -r inside a private mount namespace whose
# /usr, /etc and /var are overlays on a scratch tmpfs, so the machine's own
# stay as they were (checked from outside). Inside: plain iconv(1) through
# the gconv package, icvconv from PATH, man icvconv, a C program built with
# the installed pkg-config file, the completion, and the gconv cache back as
# before after the removal; lintian must report no error.
#   package_test.sh BUILD_DIR SAMPLES CONSUMER_C SANITIZED
# shellcheck source-path=SCRIPTDIR
set -uo pipefail
skip=77
if [ "${1:-}" != --inside ]; then
    build=$1
    if [ "${4:-no}" = yes ]; then
        echo "SKIP: packages of a sanitized build cannot serve the system's iconv(1)"; exit $skip
    fi
    for tool in cpack dpkg dpkg-deb unshare iconvconfig; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit $skip; }
    done
    if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
        echo "SKIP: needs root and unshare --mount"; exit $skip
    fi
    if dpkg-query -W -f='${Status}\n' johab-iconv johab-iconv-gconv 2>/dev/null | grep -q 'ok installed'; then
        echo "SKIP: the packages are installed on this machine already"; exit $skip
    fi
    system_gconv=$(sed -n 's/^ICV_GCONV_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
    [ -n "$system_gconv" ] || { echo "SKIP: no gconv directory of the C library"; exit $skip; }
    # What the packages would change on the machine, and what must not.
    fingerprint() {
        sha256sum /var/lib/dpkg/status /etc/ld.so.cache 2>&1
        (cd "$system_gconv" && find . -printf '%p %y %l %s %T@\n' | sort)
        ls -ld /usr/bin/icvconv /usr/lib/iconv /usr/lib/libicvhost.so* /usr/share/man/man1/icvconv.1.gz \
            /usr/share/doc/johab-iconv* /usr/include/icv 2>&1
    }
    before=$(fingerprint)
    status=0
    unshare --mount --propagation private bash "$0" --inside "$@" "$system_gconv" || status=$?
    after=$(fingerprint)
    if [ "$before" != "$after" ]; then
        echo "FAIL: the machine's own system directories changed:"
        diff <(echo "$before") <(echo "$after") | head -20
        exit 1
    fi
    echo "the machine's own /usr, /etc, /var and $system_gconv are untouched"
    exit $status
fi

shift
build=$1 samples=$2 consumer_c=$3 system_gconv=$5
failures=0 checks=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")
# The overlays go with the namespace; the scratch directory is the machine's.
trap 'umount -l /usr /etc /var "$scratch/overlay" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() {  # what command...: the command must succeed
    local what=$1
    shift
    checks=$((checks + 1))
    "$@" >"$scratch/step.log" 2>&1 || { fail "$what"; tail -20 "$scratch/step.log" >&2; return 1; }
}
check_same() {  # what expected-file actual-file
    checks=$((checks + 1))
    cmp -s "$2" "$3" || fail "$1: differs from $2"
}

mkdir "$scratch/overlay"
mount -t tmpfs tmpfs "$scratch/overlay"
for dir in /usr /etc /var; do
    name=${dir#/}
    mkdir "$scratch/overlay/$name-upper" "$scratch/overlay/$name-work"
    mount -t overlay overlay \
        -o "lowerdir=$dir,upperdir=$scratch/overlay/$name-upper,workdir=$scratch/overlay/$name-work" "$dir" ||
        { echo "SKIP: cannot mount an overlay over $dir"; exit $skip; }
done

check "cpack builds the packages" cpack --config "$build/CPackConfig.cmake" -B "$scratch/packages" ||
    { echo "$failures failures"; exit 1; }
mapfile -t debs < <(find "$scratch/packages" -maxdepth 1 -name '*.deb' | sort)
checks=$((checks + 1))
[ "${#debs[@]}" -eq 3 ] || fail "expected 3 packages, got: ${debs[*]}"
for deb in "${debs[@]}"; do
    dpkg-deb -f "$deb" Package
done | sort >"$scratch/names"
printf 'johab-iconv\njohab-iconv-dev\njohab-iconv-gconv\n' >"$scratch/expected-names"
check_same "package names" "$scratch/expected-names" "$scratch/names"
for script in postinst postrm; do
    checks=$((checks + 1))
    dpkg-deb -I "$scratch/packages/"johab-iconv-gconv_*.deb $script | grep -q '^ *iconvconfig' ||
        fail "the gconv package's $script does not run iconvconfig"
done

cache="$system_gconv/gconv-modules.cache"
sha256sum "$cache" >"$scratch/cache-before" 2>&1
checks=$((checks + 1))
if env -u GCONV_PATH iconv -f JOHAP92 -t UTF-8 </dev/null 2>/dev/null; then fail "JOHAP92 known before the install"; fi

check "dpkg -i" dpkg -i "${debs[@]}" || { echo "$failures failures"; exit 1; }

env -u GCONV_PATH iconv -f JOHAP92 -t UTF-8 "$samples/hello.johab" >"$scratch/out" 2>"$scratch/err" ||
    cat "$scratch/err" >&2
check_same "iconv -f JOHAP92 -t UTF-8 after dpkg -i" "$samples/hello.utf8" "$scratch/out"
env -u GCONV_PATH iconv -f UTF-8 -t JOHAP92 "$samples/hello.utf8" >"$scratch/out" 2>&1
check_same "iconv -f UTF-8 -t JOHAP92 after dpkg -i" "$samples/hello.johab" "$scratch/out"
checks=$((checks + 1))
[ "$(PATH=/usr/bin:/bin command -v icvconv)" = /usr/bin/icvconv ] || fail "icvconv is not on PATH"
(cd / && PATH=/usr/bin:/bin icvconv -f JOHAB -t UCS-2BE "$samples/hello.johab") |
    env -u GCONV_PATH iconv -f UCS-2BE -t UTF-8 >"$scratch/out" 2>&1
check_same "icvconv from PATH" "$samples/hello.utf8" "$scratch/out"
checks=$((checks + 1))
LC_ALL=C MANPAGER=cat MANWIDTH=80 man icvconv >"$scratch/man" 2>&1
grep -qE "icvconv +- +convert text" "$scratch/man" || fail "man icvconv: $(head -3 "$scratch/man")"
checks=$((checks + 1))
LC_ALL=C MANPAGER=cat MANWIDTH=80 man 3 icv_host >"$scratch/man" 2>&1
grep -q "icv_host_open" "$scratch/man" || fail "man 3 icv_host: $(head -3 "$scratch/man")"

# The -dev package: a C program built with pkg-config converts through the
# installed library and modules.
if command -v cc >/dev/null && command -v pkg-config >/dev/null; then
    read -ra flags < <(pkg-config --cflags --libs icvhost)
    if check "a C program built with pkg-config" cc -Wall -Werror -o "$scratch/consumer" "$consumer_c" "${flags[@]}"; then
        printf '\x41\x88\x61' | "$scratch/consumer" >"$scratch/out" 2>"$scratch/err"
        printf '\x00\x41\xac\x00' >"$scratch/expected"
        check_same "the pkg-config program's conversion" "$scratch/expected" "$scratch/out"
        checks=$((checks + 1))
        [ "$(cat "$scratch/err")" = /usr/lib/iconv ] || [ "$(realpath "$(cat "$scratch/err")")" = "$(realpath /usr/lib/*/iconv 2>/dev/null)" ] ||
            fail "the installed library's module directory: $(cat "$scratch/err")"
    fi
fi

checks=$((checks + 1))
completion=/usr/share/bash-completion/completions/icvconv
# shellcheck disable=SC1090,SC2016
PATH=/usr/bin:/bin bash -c '. "$1"; COMP_WORDS=(icvconv -f ""); COMP_CWORD=2; _icvconv; echo "${COMPREPLY[*]}"' _ "$completion" \
    >"$scratch/out" 2>&1
grep -qw JOHAB "$scratch/out" || fail "the installed completion: $(cat "$scratch/out")"

check "dpkg -r" dpkg -r johab-iconv-gconv johab-iconv-dev johab-iconv
checks=$((checks + 1))
if env -u GCONV_PATH iconv -f JOHAP92 -t UTF-8 </dev/null 2>/dev/null; then fail "JOHAP92 still known after dpkg -r"; fi
sha256sum "$cache" >"$scratch/cache-after" 2>&1
check_same "the gconv cache after dpkg -r" "$scratch/cache-before" "$scratch/cache-after"
checks=$((checks + 1))
left=$(ls -d /usr/bin/icvconv /usr/lib/iconv /usr/lib/libicvhost.so* "$system_gconv"/ICV-* 2>/dev/null)
[ -z "$left" ] || fail "dpkg -r leaves: $left"

lintian_missing=no
if command -v lintian >/dev/null; then
    checks=$((checks + 1))
    lintian --tag-display-limit 0 "${debs[@]}" >"$scratch/lintian" 2>&1
    grep -E '^E: ' "$scratch/lintian" >&2 && fail "lintian reports errors"
    grep -E '^W: ' "$scratch/lintian" || true
else
    lintian_missing=yes
fi

echo "$checks checks, $failures failures"
[ "$failures" -eq 0 ] || exit 1
if [ "$lintian_missing" = yes ]; then
    echo "SKIP: lintian is not installed (scripts/install-deps.sh --test installs it)"; exit $skip
fi
