#!/usr/bin/env bash
# icvconv to and from UTF-8 through the built UTF-8 modules: the names users
# type, the listing, the sample both ways, ill-formed input and characters
# Johab lacks, and the corpus (when present) as the UCS-2BE way gives it.
# Usage: icvconv_utf8_test.sh ICVCONV MODULE_DIR SAMPLES_DIR [CORPUS_DIR]
set -u
icvconv=$1 module_dir=$2 samples=$3 corpus=${4:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/icvconv-utf8.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run ARGS...: icvconv with the build's modules; $scratch/out, $scratch/err, $status.
run() {
    status=0
    "$icvconv" --module-dir "$module_dir" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
}

# expect WHAT STATUS EXPECTED-OUTPUT-FILE
expect() {
    [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2 ($(cat "$scratch/err"))"
    cmp -s "$scratch/out" "$3" || fail "$1: output differs from $3"
}

for to in UTF-8 utf-8 UTF8 utf8 Utf-8; do
    run -f JOHAB -t "$to" "$samples/hello.johab"
    expect "-t $to" 0 "$samples/hello.utf8"
done
for from in UTF-8 utf8 UTF8; do
    run -f "$from" -t JOHAP92 "$samples/hello.utf8"
    expect "-f $from" 0 "$samples/hello.johab"
done
run -f JOHAB -t UTF-8 - <"$samples/hello.johab"
expect "standard input" 0 "$samples/hello.utf8"

run -l
grep -qx 'JOHAP92 -> UTF-8' "$scratch/out" || fail "-l does not list JOHAP92 -> UTF-8"
grep -qx 'UTF-8 -> JOHAP92' "$scratch/out" || fail "-l does not list UTF-8 -> JOHAP92"

# Ill-formed UTF-8 stops the run after what came before; -c drops it, maximal
# subpart by maximal subpart, and the cut-off last character too, and says so;
# the byte-order mark is no character.
printf 'ab\xed\xa0\x80cd\xf0\x9f\x98' >"$scratch/bad"
printf 'ab' >"$scratch/want"
run -f UTF-8 -t JOHAB "$scratch/bad"
expect "ill-formed input" 1 "$scratch/want"
[ -s "$scratch/err" ] || fail "ill-formed input: no message"
printf 'abcd' >"$scratch/want"
run -c -f UTF-8 -t JOHAB "$scratch/bad"
expect "ill-formed input with -c" 0 "$scratch/want"
grep -q 'incomplete character at the end' "$scratch/err" || fail "-c: the dropped last character is not reported"
printf '\xef\xbb\xbfa\xef\xbb\xbfb' >"$scratch/bom"
printf 'ab' >"$scratch/want"
run -f UTF-8 -t JOHAB "$scratch/bom"
expect "byte-order marks" 0 "$scratch/want"

# Characters Johab lacks, one beyond U+FFFF among them: the run stops at the
# first, or on request writes "?" or drops them.
printf 'caf\xc3\xa9 \xf0\x9f\x98\x80\xea\xb0\x80' >"$scratch/lacking"
printf 'caf' >"$scratch/want"
run -f UTF-8 -t JOHAB "$scratch/lacking"
expect "characters Johab lacks" 1 "$scratch/want"
grep -q 'U+00E9 at byte offset 3' "$scratch/err" || fail "characters Johab lacks: $(cat "$scratch/err")"
printf 'caf? ?\x88\x61' >"$scratch/want"
run --unmappable=replace -f UTF-8 -t JOHAB "$scratch/lacking"
expect "characters Johab lacks, replaced" 0 "$scratch/want"
printf 'caf \x88\x61' >"$scratch/want"
run --unmappable=discard -f UTF-8 -t JOHAB "$scratch/lacking"
expect "characters Johab lacks, dropped" 0 "$scratch/want"

if [ -n "$corpus" ] && [ -f "$corpus/debian-faq-ko.johab" ]; then
    run -f JOHAB -t UCS-2BE "$corpus/debian-faq-ko.johab"
    iconv -f UCS-2BE -t UTF-8 "$scratch/out" >"$scratch/corpus.utf8"
    run -f JOHAB -t UTF-8 "$corpus/debian-faq-ko.johab"
    expect "corpus to UTF-8" 0 "$scratch/corpus.utf8"
    run -f UTF-8 -t JOHAB "$scratch/corpus.utf8"
    expect "corpus back to Johab" 0 "$corpus/debian-faq-ko.johab"
fi

[ "$failures" -eq 0 ] || exit 1
echo "icvconv to and from UTF-8: all checks passed"
