# shellcheck shell=bash
# Helpers of the gconv tests: the adapter's iconv next to the C library's own,
# and checks that count failures.
failures=0
checks=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gconv-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The C library's converters alone, and with the adapter's directory; the
# sourcing script sets gconv_dir (empty: the system install alone) and pieces.
system_iconv() { env -u GCONV_PATH iconv "$@"; }
adapter_iconv() { GCONV_PATH="${gconv_dir?}" iconv "$@"; }
# GCONV_TEST_WRAPPER (e.g. valgrind and its options) runs our own programs.
read -ra wrapper <<<"${GCONV_TEST_WRAPPER:-}"
adapter_pieces() { GCONV_PATH="${gconv_dir?}" "${wrapper[@]}" "${pieces?}" "$@"; }

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

check_same() {  # what expected-file actual-file
    checks=$((checks + 1))
    cmp -s "$2" "$3" || fail "$1: differs from the reference ($(cmp "$2" "$3" 2>&1 | head -1))"
}

check_text() {  # what expected actual
    checks=$((checks + 1))
    [ "$2" = "$3" ] || fail "$1: [$3], expected [$2]"
}

finish() {
    echo "$checks checks, $failures failures"
    [ "$failures" -eq 0 ]
}
