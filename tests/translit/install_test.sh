#!/usr/bin/env bash
# Where the modules find the transliteration library once installed: a plain
# install into a prefix puts it beside them (PREFIX/<module dir>/64), so the
# installed module transliterates without root, also after the prefix is
# moved; a module copied elsewhere alone falls back to the fixed path.
# With root, the copied module also loads a library put at the fixed path,
# in a private mount namespace over an overlay of the directory that would
# hold it, so the machine's own directories never change (checked).
#   install_test.sh CMAKE BUILD_DIR MODULE_SUBDIR FIXED_PATH TRANSLIT_PROBE
set -euo pipefail

# Inside the namespace: --fixed-path-present FIXED_PATH LIBRARY PROBE MODULE LAYERS_DIR
if [ "${1:-}" = --fixed-path-present ]; then
    fixed=$2 library=$3 probe=$4 module=$5 layers=$6
    base=$(dirname "$fixed")
    while [ ! -d "$base" ]; do base=$(dirname "$base"); done
    [ "$base" != / ] || { echo "FAIL: no directory to lay an overlay over for $fixed"; exit 1; }
    mount -t tmpfs tmpfs "$layers"
    mkdir "$layers/upper" "$layers/work"
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$layers/upper,workdir=$layers/work" "$base"
    mkdir -p "$(dirname "$fixed")"
    cp "$library" "$fixed"
    got=$("$probe" "$module")
    [ "$got" = "65"$'\n'"$fixed" ] || { echo "FAIL: with the library at $fixed: [$got]"; exit 1; }
    exit 0
fi

cmake=$1 build=$2 module_subdir=$3 fixed=$4 probe=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_probe WHAT MODULE OUTPUT LIBRARY: the probe's two lines.
expect_probe() {
    local what=$1 module=$2 output=$3 library=$4 got
    if ! got=$("$probe" "$module"); then
        fail "$what: the probe failed on $module"
        return
    fi
    [ "$(sed -n 1p <<<"$got")" = "$output" ] || fail "$what: wrote [$(sed -n 1p <<<"$got")], not [$output]"
    [ "$(sed -n 2p <<<"$got")" = "$library" ] || fail "$what: loaded [$(sed -n 2p <<<"$got")], not [$library]"
}

"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; fail "cmake --install"; exit 1; }
modules=$scratch/prefix/$module_subdir
[ -f "$modules/64/quillstep.so.1" ] || fail "no library at $modules/64/quillstep.so.1"
expect_probe "prefix install" "$modules/UCS-2BE@JOHAP92.so" 65 "$modules/64/quillstep.so.1"

mv "$scratch/prefix" "$scratch/moved"
modules=$scratch/moved/$module_subdir
expect_probe "moved prefix" "$modules/UCS-2BE@JOHAP92.so" 65 "$modules/64/quillstep.so.1"

mkdir "$scratch/alone"
cp "$modules/UCS-2BE@JOHAP92.so" "$scratch/alone/"
if [ -e "$fixed" ]; then
    expect_probe "copied alone" "$scratch/alone/UCS-2BE@JOHAP92.so" 65 "$fixed"
else
    expect_probe "copied alone" "$scratch/alone/UCS-2BE@JOHAP92.so" 3f none
fi

if [ "$(id -u)" -eq 0 ] && [ ! -e "$fixed" ] && unshare --mount true 2>/dev/null; then
    mkdir "$scratch/layers"
    unshare --mount --propagation private bash "$0" --fixed-path-present "$fixed" \
        "$modules/64/quillstep.so.1" "$probe" "$scratch/alone/UCS-2BE@JOHAP92.so" "$scratch/layers" ||
        fail "copied alone, with the library at the fixed path"
    [ ! -e "$fixed" ] || fail "the machine's own $fixed appeared"
else
    echo "note: not tried with a library at $fixed (needs root, unshare --mount and no file there)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "install: the installed, moved and copied modules find the library where expected"
