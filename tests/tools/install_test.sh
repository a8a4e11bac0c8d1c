#!/usr/bin/env bash
# Installs the project into a scratch prefix and uses what was installed: the
# tool with its default module directory, and the library from a CMake
# project and through pkg-config.
# Usage: install_test.sh SOURCE_DIR CONSUMER_DIR CXX CC GENERATOR
# shellcheck source-path=SCRIPTDIR
set -u
src=$1 consumer=$2 cxx=$3 cc=$4 generator=$5
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"
prefix="$scratch/prefix"

check_step() {  # what command...
    local what=$1
    shift
    checks=$((checks + 1))
    if ! "$@" >"$scratch/step.log" 2>&1; then
        fail "$what"
        tail -30 "$scratch/step.log" >&2
        return 1
    fi
}

if ! { check_step "configure" cmake -S "$src" -B "$scratch/build" -G "$generator" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DICV_BUILD_TESTS=OFF \
            -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" &&
        check_step "build" cmake --build "$scratch/build"; }; then
    finish
    exit 1
fi

fixture_out="00 41 ac 00 30 00 d7 a3"
unhex "41 88 61 d9 31 d3 bd" >"$scratch/in"

# Installed under another prefix than the configured one, before anything is
# at the configured place, the tool finds the modules installed beside it.
moved="$scratch/moved prefix"
if check_step "install into another prefix" cmake --install "$scratch/build" --prefix "$moved"; then
    ICVCONV="$moved/bin/icvconv"
    run -f JOHAB -t UCS-2BE "$scratch/in"
    check_status "icvconv under another prefix" 0
    check_out_hex "icvconv under another prefix" "$fixture_out"
    run -l
    check_out_hex "icvconv -l under another prefix" \
        "$(printf 'JOHAP92 -> UCS-2BE\nJOHAP92 -> UTF-8\nUCS-2BE -> JOHAP92\nUTF-8 -> JOHAP92\n' >"$scratch/l"; hex "$scratch/l")"
    run --help
    checks=$((checks + 1))
    module_dir="$(cd "$moved" && echo lib*/iconv)"
    grep -qF "Modules are loaded from $moved/$module_dir unless" "$scratch/out" ||
        fail "--help under another prefix: $(grep 'Modules are' "$scratch/out")"
    # Moved once more, as a whole tree.
    mv "$moved" "$scratch/moved again"
    ICVCONV="$scratch/moved again/bin/icvconv"
    run -f JOHAB -t UCS-2BE "$scratch/in"
    check_status "icvconv in a moved tree" 0
    check_out_hex "icvconv in a moved tree" "$fixture_out"
    rm -rf "$scratch/moved again"
fi
checks=$((checks + 1))
[ ! -e "$prefix" ] || fail "installing into another prefix wrote into the configured one"

check_step "install" cmake --install "$scratch/build" || { finish; exit 1; }

libdir=$(sed -n 's/^libdir=//p' "$prefix"/lib*/pkgconfig/icvhost.pc | sed "s|\${prefix}|$prefix|")
for f in bin/icvconv include/icv/icv_host.h include/icv/icv_host.hpp include/icv/icv_flags.h; do
    checks=$((checks + 1))
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for f in libicvhost.so iconv/JOHAP92@UCS-2BE.so iconv/UCS-2BE@JOHAP92.so pkgconfig/icvhost.pc cmake/icvhost/icvhostConfig.cmake \
         cmake/icvhost/icvhostConfigVersion.cmake; do
    checks=$((checks + 1))
    [ -e "$libdir/$f" ] || fail "not installed: $libdir/$f"
done

# A plain install stays inside its prefix.
checks=$((checks + 1))
outside=$(grep -v "^$prefix/" "$scratch/build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# The library exports its C entries and nothing else.
if command -v nm >/dev/null 2>&1; then
    checks=$((checks + 1))
    extra=$(nm -D --defined-only "$libdir/libicvhost.so" | awk '$2 ~ /^[TDBR]$/ {print $3}' |
            grep -v '^icv_host_' || true)
    [ -z "$extra" ] || fail "libicvhost.so exports more than icv_host_*: $extra"
fi

# The installed tool finds the installed module without being told where.
ICVCONV="$prefix/bin/icvconv"
run -f JOHAB -t UCS-2BE "$scratch/in"
check_status "installed icvconv" 0
check_out_hex "installed icvconv" "$fixture_out"
run -l
check_out_hex "installed icvconv -l" \
    "$(printf 'JOHAP92 -> UCS-2BE\nJOHAP92 -> UTF-8\nUCS-2BE -> JOHAP92\nUTF-8 -> JOHAP92\n' >"$scratch/l"; hex "$scratch/l")"
unhex "$fixture_out" >"$scratch/in.ucs2"
run -f UCS-2BE -t JOHAB "$scratch/in.ucs2"
check_status "installed icvconv, reverse" 0
check_out_hex "installed icvconv, reverse" "41 88 61 d9 31 d3 bd"

if check_step "consumer: configure" cmake -S "$consumer" -B "$scratch/consumer" -G "$generator" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" &&
   check_step "consumer: build" cmake --build "$scratch/consumer"; then
    ICVCONV="$scratch/consumer/consumer"
    run <"$scratch/in"
    check_status "consumer" 0
    check_out_hex "consumer" "$fixture_out"
fi

if command -v pkg-config >/dev/null 2>&1; then
    export PKG_CONFIG_PATH="$libdir/pkgconfig"
    read -ra pkg_flags < <(pkg-config --cflags --libs icvhost)
    if check_step "pkg-config: build" "$cc" -Wall -Werror -o "$scratch/c-consumer" \
            "$consumer/consumer.c" "${pkg_flags[@]}" -Wl,-rpath,"$libdir"; then
        ICVCONV="$scratch/c-consumer"
        run <"$scratch/in"
        check_status "pkg-config consumer" 0
        check_out_hex "pkg-config consumer" "$fixture_out"
    fi
    checks=$((checks + 1))
    [ "$(pkg-config --variable=moduledir icvhost)" = "$libdir/iconv" ] ||
        fail "pkg-config moduledir: $(pkg-config --variable=moduledir icvhost)"
else
    echo "pkg-config not installed: pkg-config consumer skipped"
fi

finish
