# shellcheck shell=bash
# Helpers shared by the icvconv tests: byte fixtures written as hex, a runner
# that keeps output, messages and status apart, and checks that count failures.

failures=0
checks=0

scratch=$(mktemp -d "${TMPDIR:-/tmp}/icvconv-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# unhex "41 88 61": the bytes, NUL included.
unhex() {
    local escapes="" b
    for b in $1; do escapes+="\\x$b"; done
    printf '%b' "$escapes"
}

# hex FILE: its bytes as lower-case hex, separated by single spaces.
hex() {
    od -An -tx1 -v "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

# run ARGS...: runs icvconv; fills $scratch/out, $scratch/err and $status.
run() {
    status=0
    "$ICVCONV" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
}

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

check_status() {  # what expected-status
    checks=$((checks + 1))
    [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2 (stderr: $(cat "$scratch/err"))"
}

check_out_hex() {  # what expected-hex
    checks=$((checks + 1))
    local got
    got=$(hex "$scratch/out")
    [ "$got" = "$2" ] || fail "$1: output [$got], expected [$2]"
}

check_err() {  # what expected-stderr-text (exact)
    checks=$((checks + 1))
    local got
    got=$(cat "$scratch/err")
    [ "$got" = "$2" ] || fail "$1: stderr [$got], expected [$2]"
}

check_err_empty() {
    checks=$((checks + 1))
    [ ! -s "$scratch/err" ] || fail "$1: unexpected stderr [$(cat "$scratch/err")]"
}

check_files_equal() {  # what expected-file actual-file
    checks=$((checks + 1))
    cmp -s "$2" "$3" || fail "$1: $3 differs from $2 ($(cmp "$2" "$3" 2>&1 | head -1))"
}

finish() {
    local passed=$((checks - failures))
    echo "$passed passed, $failures failed"
    [ "$failures" -eq 0 ]
}
