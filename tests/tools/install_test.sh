#!/usr/bin/env bash
# Installs the project into scratch prefixes and uses what was installed: the
# tool, the library from a C program built with pkg-config and from a CMake
# project, and the GCONV_PATH directory through iconv(1), in the configured
# prefix, in another one and after that one is moved; then every install
# component staged under DESTDIR.
# Usage: install_test.sh SOURCE_DIR CONSUMER_DIR CXX CC GENERATOR
# shellcheck source-path=SCRIPTDIR
set -u
src=$1 consumer=$2 cxx=$3 cc=$4 generator=$5
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"
prefix="$scratch/prefix"
build="$scratch/build"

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

if ! { check_step "configure" cmake -S "$src" -B "$build" -G "$generator" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DICV_BUILD_TESTS=OFF \
            -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" &&
        check_step "build" cmake --build "$build"; }; then
    finish
    exit 1
fi

fixture_out="00 41 ac 00 30 00 d7 a3"
unhex "41 88 61 d9 31 d3 bd" >"$scratch/in"
printf 'JOHAP92 -> UCS-2BE\nJOHAP92 -> UTF-8\nUCS-2BE -> JOHAP92\nUTF-8 -> JOHAP92\n' >"$scratch/list"
list_hex=$(hex "$scratch/list")
libdir_name=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")

# check_gconv_path WHAT DIR: iconv(1) converts JOHAP92 through the adapter in
# DIR, both ways; run as root, it does so as an ordinary user too.
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1; then
    chmod 755 "$scratch"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
check_gconv_path() {
    local what=$1 dir=$2 user
    for user in root user; do
        [ "$user" = root ] || [ ${#as_user[@]} -gt 0 ] || continue
        local run_as=()
        [ "$user" = root ] || run_as=("${as_user[@]}")
        checks=$((checks + 1))
        GCONV_PATH="$dir" "${run_as[@]}" iconv -f JOHAP92 -t UTF-8 "$src/samples/hello.johab" \
            >"$scratch/out" 2>"$scratch/err"
        cmp -s "$scratch/out" "$src/samples/hello.utf8" ||
            fail "$what ($user): iconv -f JOHAP92 -t UTF-8 through $dir: $(cat "$scratch/err")"
        checks=$((checks + 1))
        GCONV_PATH="$dir" "${run_as[@]}" iconv -f UTF-8 -t JOHAP92 "$src/samples/hello.utf8" \
            >"$scratch/out" 2>"$scratch/err"
        cmp -s "$scratch/out" "$src/samples/hello.johab" ||
            fail "$what ($user): iconv -f UTF-8 -t JOHAP92 through $dir: $(cat "$scratch/err")"
    done
}

# check_consumer WHAT PROGRAM MODULE_DIR: PROGRAM converts the fixture
# through the host's default module directory, which must be MODULE_DIR.
check_consumer() {
    local what=$1 modules=$3
    ICVCONV=$2
    run <"$scratch/in"
    check_status "$what" 0
    check_out_hex "$what" "$fixture_out"
    checks=$((checks + 1))
    [ "$(realpath "$(cat "$scratch/err")")" = "$modules" ] ||
        fail "$what: default module directory $(cat "$scratch/err")"
}

# check_installed_tree WHAT PREFIX: the tool, the library through pkg-config
# and CMake, and the GCONV_PATH directory of the install at PREFIX, which
# may lie elsewhere than where it was configured for.
check_installed_tree() {
    local what=$1 at=$2
    local libdir="$at/$libdir_name" real_modules
    real_modules=$(realpath "$libdir/iconv")

    ICVCONV="$at/bin/icvconv"
    run -f JOHAB -t UCS-2BE "$scratch/in"
    check_status "icvconv, $what" 0
    check_out_hex "icvconv, $what" "$fixture_out"
    run -l
    check_out_hex "icvconv -l, $what" "$list_hex"
    run --help
    checks=$((checks + 1))
    grep -qF "Modules are loaded from $at/$libdir_name/iconv unless" "$scratch/out" ||
        fail "icvconv --help, $what: $(grep 'Modules are' "$scratch/out")"
    unhex "$fixture_out" >"$scratch/in.ucs2"
    run -f UCS-2BE -t JOHAB "$scratch/in.ucs2"
    check_status "icvconv, reverse, $what" 0
    check_out_hex "icvconv, reverse, $what" "41 88 61 d9 31 d3 bd"

    check_gconv_path "$what" "$libdir/gconv"

    rm -rf "$scratch/consumer"
    if check_step "find_package consumer: configure, $what" cmake -S "$consumer" -B "$scratch/consumer" \
            -G "$generator" -DCMAKE_PREFIX_PATH="$at" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" &&
       check_step "find_package consumer: build, $what" cmake --build "$scratch/consumer"; then
        for program in consumer c-consumer; do
            check_consumer "find_package $program, $what" "$scratch/consumer/$program" "$real_modules"
        done
    fi

    if command -v pkg-config >/dev/null 2>&1; then
        local pkg_flags
        # pkg-config writes a space inside a path as "\ "; read without -r joins it back.
        # shellcheck disable=SC2162
        read -a pkg_flags < <(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs icvhost)
        if check_step "pkg-config: build, $what" "$cc" -Wall -Werror -o "$scratch/c-consumer" \
                "$consumer/consumer.c" "${pkg_flags[@]}" -Wl,-rpath,"$libdir"; then
            check_consumer "pkg-config consumer, $what" "$scratch/c-consumer" "$real_modules"
        fi
        checks=$((checks + 1))
        local moduledir
        moduledir=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --variable=moduledir icvhost)
        moduledir=${moduledir//\\ / }
        [ "$(realpath "$moduledir")" = "$real_modules" ] || fail "pkg-config moduledir, $what: $moduledir"
    else
        echo "pkg-config not installed: pkg-config consumer skipped"
    fi
}

# The build tree's own GCONV_PATH directory.
check_gconv_path "build tree" "$build/lib/gconv"

# Installed under another prefix than the configured one, before anything is
# at the configured place, and moved as a whole tree after that: everything
# finds the modules from where it lies.
moved="$scratch/moved prefix"
if check_step "install into another prefix" cmake --install "$build" --prefix "$moved"; then
    check_installed_tree "another prefix" "$moved"
    mv "$moved" "$scratch/moved again"
    check_installed_tree "a moved tree" "$scratch/moved again"
    rm -rf "$scratch/moved again"
fi
checks=$((checks + 1))
[ ! -e "$prefix" ] || fail "installing into another prefix wrote into the configured one"

# Every component staged under DESTDIR lands once, below DESTDIR, where it
# would go without it; the system gconv component runs nothing there.
system_gconv=$(sed -n 's/^ICV_GCONV_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
# The transliteration library's fixed path, where its component may install it.
translit_dir=$(dirname "$(sed -n 's/^ICV_TRANSLIT_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")")
components=$(cat "$build/install_components.txt")
checks=$((checks + 1))
[ -n "$components" ] || fail "no list of install components in the build tree"
for component in $components; do
    stage="$scratch/stage-$component"
    check_step "DESTDIR install of component $component" \
        env DESTDIR="$stage" cmake --install "$build" --component "$component" || continue
    checks=$((checks + 1))
    [ -n "$(find "$stage" ! -type d 2>/dev/null)" ] || fail "component $component staged nothing"
    checks=$((checks + 1))
    [ ! -e "$stage$stage" ] || fail "component $component staged below DESTDIR twice"
    checks=$((checks + 1))
    stray=$(find "$stage" ! -type d | sed "s|^$stage||" | grep -v -e "^$prefix/" -e "^$system_gconv/" -e "^$translit_dir/")
    [ -z "$stray" ] || fail "component $component staged outside the prefix and the system directories it is for: $stray"
done
if [ -n "$system_gconv" ]; then
    stage="$scratch/stage-gconv"
    for f in ICV-JOHAP92.so gconv-modules.d/johap92-icv.conf; do
        checks=$((checks + 1))
        [ -f "$stage$system_gconv/$f" ] || fail "component gconv did not stage $system_gconv/$f"
    done
    checks=$((checks + 1))
    [ "$(readlink "$stage$system_gconv/ICV-JOHAP92-modules")" = "$prefix/$libdir_name/iconv" ] ||
        fail "component gconv: staged link leads to $(readlink "$stage$system_gconv/ICV-JOHAP92-modules")"
    checks=$((checks + 1))
    [ -f "$stage$prefix/$libdir_name/iconv/JOHAP92@UCS-2BE.so" ] || fail "component gconv staged no modules"
    checks=$((checks + 1))
    [ ! -e "$scratch/stage-gconv-system$prefix" ] || fail "component gconv-system staged modules"
fi

check_step "install" cmake --install "$build" || { finish; exit 1; }

libdir="$prefix/$libdir_name"
for f in bin/icvconv include/icv/icv_host.h include/icv/icv_host.hpp include/icv/icv_flags.h \
         share/man/man1/icvconv.1.gz share/man/man3/icv_host.3.gz share/bash-completion/completions/icvconv \
         share/doc/johab-iconv/LICENSE; do
    checks=$((checks + 1))
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for f in libicvhost.so iconv/JOHAP92@UCS-2BE.so iconv/UCS-2BE@JOHAP92.so pkgconfig/icvhost.pc \
         cmake/icvhost/icvhostConfig.cmake cmake/icvhost/icvhostConfigVersion.cmake \
         gconv/ICV-JOHAP92.so gconv/gconv-modules gconv/ICV-JOHAP92-modules; do
    checks=$((checks + 1))
    [ -e "$libdir/$f" ] || fail "not installed: $libdir/$f"
done
checks=$((checks + 1))
[ "$(readlink "$libdir/gconv/ICV-JOHAP92-modules")" = "../iconv" ] ||
    fail "the GCONV_PATH directory's link leads to $(readlink "$libdir/gconv/ICV-JOHAP92-modules")"

# A plain install stays inside its prefix.
checks=$((checks + 1))
outside=$(grep -v "^$prefix/" "$build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# The library exports its C entries and nothing else.
if command -v nm >/dev/null 2>&1; then
    checks=$((checks + 1))
    extra=$(nm -D --defined-only "$libdir/libicvhost.so" | awk '$2 ~ /^[TDBR]$/ {print $3}' |
            grep -v '^icv_host_' || true)
    [ -z "$extra" ] || fail "libicvhost.so exports more than icv_host_*: $extra"
fi

check_installed_tree "the configured prefix" "$prefix"

finish
