#!/usr/bin/env bash
# Where the modules find the transliteration library once installed: a plain
# install into a prefix puts it beside them (PREFIX/<module dir>/64), so the
# installed module transliterates without root, also after the prefix is
# moved; a module copied elsewhere alone falls back to the fixed path.
#   install_test.sh CMAKE BUILD_DIR MODULE_SUBDIR FIXED_PATH TRANSLIT_PROBE
set -euo pipefail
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

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "install: the installed, moved and copied modules find the library where expected"
