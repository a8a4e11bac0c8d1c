#!/usr/bin/env bash
# The C library's multibyte functions in a JOHAP92 locale, built here with
# localedef from a charmap of ASCII, the Hangul syllables and U+3000, in a
# temporary directory (LOCPATH): their conversions go through the adapter.
#   locale_test.sh GCONV_DIR LOCALE_MB
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
gconv_dir=$1 locale_mb=$2
if ! command -v localedef >/dev/null || ! command -v python3 >/dev/null; then
    echo "SKIP: needs localedef and python3"; exit 77
fi
if [ ! -f /usr/share/i18n/locales/C ]; then echo "SKIP: no locale source C"; exit 77; fi
# shellcheck source=gconv_test_lib.sh
. "$(dirname "$0")/gconv_test_lib.sh"
python3 - "$scratch/JOHAP92.charmap" <<'PY'
import sys
lines = ["<code_set_name> JOHAP92", "<comment_char> %", "<escape_char> /",
         "<mb_cur_min> 1", "<mb_cur_max> 2", "CHARMAP"]
lines += ["<U%04X> /x%02x" % (c, c) for c in range(0x80)]
for u in list(range(0xAC00, 0xD7A4)) + [0x3000]:
    code = chr(u).encode("johab")
    lines.append("<U%04X> /x%02x/x%02x" % (u, code[0], code[1]))
lines.append("END CHARMAP")
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
# Warnings about what the plain charmap lacks (digits of other scripts) are
# expected; -c writes the locale all the same.
localedef -c -f "$scratch/JOHAP92.charmap" -i C "$scratch/C.JOHAP92" >"$scratch/localedef.log" 2>&1 || true
if [ ! -f "$scratch/C.JOHAP92/LC_CTYPE" ]; then
    echo "SKIP: localedef wrote no locale: $(head -3 "$scratch/localedef.log")"; exit 77
fi
checks=$((checks + 1))
LOCPATH=$scratch GCONV_PATH=$gconv_dir "${wrapper[@]}" "$locale_mb" C.JOHAP92 || fail "the multibyte functions in a JOHAP92 locale"
finish
