#!/usr/bin/env bash
# End-to-end tests of icvconv through the real binary and the real module.
# Usage: icvconv_test.sh GROUP ICVCONV MODULE_DIR SAMPLES_DIR [SANITIZED yes|no [CORPUS_DIR]]
# shellcheck source-path=SCRIPTDIR
set -u
group=$1
ICVCONV=$2
MODULE_DIR=$3
SAMPLES=$4
SANITIZED=${5:-no}
CORPUS=${6:-}
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"

# Known conversions: Johab bytes -> UCS-2BE bytes.
fixture_in="41 88 61 d9 31 d3 bd 0a"
fixture_out="00 41 ac 00 30 00 d7 a3 00 0a"

test_conversions() {
    local cases=(
        "41|00 41"
        "88 61|ac 00"
        "d9 31|30 00"
        "d3 bd|d7 a3"
        "00|00 00"
        "$fixture_in|$fixture_out"
        "|"
    )
    local c input expected
    for c in "${cases[@]}"; do
        input=${c%%|*} expected=${c#*|}
        unhex "$input" >"$scratch/in"
        run -f JOHAB -t UCS-2BE "$scratch/in"
        check_status "convert [$input]" 0
        check_out_hex "convert [$input]" "$expected"
        check_err_empty "convert [$input]"
    done

    # Names in any case; standard input by default and for "-".
    unhex "$fixture_in" >"$scratch/in"
    run -f johap92 -t ucs-2be <"$scratch/in"
    check_out_hex "lower-case names, standard input" "$fixture_out"
    run --from-code=JOHAB --to-code=UCS-2BE - <"$scratch/in"
    check_out_hex "long options, -" "$fixture_out"

    # Several inputs are converted one after another into one output.
    unhex "d9 31" >"$scratch/stdin"
    unhex "88 61" >"$scratch/second"
    run -f JOHAB -t UCS-2BE "$scratch/in" - "$scratch/second" <"$scratch/stdin"
    check_status "three inputs" 0
    check_out_hex "three inputs" "$fixture_out 30 00 ac 00"

    # The bundled sample, read back through the system converter.
    run -f JOHAB -t UCS-2BE "$SAMPLES/hello.johab"
    check_status "sample" 0
    iconv -f UCS-2BE -t UTF-8 "$scratch/out" >"$scratch/sample.utf8"
    check_files_equal "sample" "$SAMPLES/hello.utf8" "$scratch/sample.utf8"

    # A real-world document, when the shared corpus is at hand, against the
    # system converter; that one alone maps 5C to U+20A9 instead of U+005C.
    local doc="$CORPUS/debian-faq-ko.johab"
    if [ -n "$CORPUS" ] && [ -f "$doc" ]; then
        run -f JOHAB -t UCS-2BE "$doc"
        check_status "corpus document" 0
        iconv -f JOHAB -t UCS-2BE "$doc" >"$scratch/reference"
        checks=$((checks + 1))
        python3 - "$scratch/out" "$scratch/reference" <<'EOF_PY' || fail "corpus document differs"
import sys
ours, ref = (open(p, "rb").read() for p in sys.argv[1:3])
units = lambda b: [b[i:i + 2] for i in range(0, len(b), 2)]
ref = [b"\x00\x5c" if u == b"\x20\xa9" else u for u in units(ref)]
bad = [i for i, (a, b) in enumerate(zip(units(ours), ref)) if a != b]
if bad or len(ours) != 2 * len(ref):
    print(f"{len(bad)} characters differ, first at {bad[:1]}; lengths {len(ours)} {2 * len(ref)}")
    sys.exit(1)
EOF_PY
    else
        echo "corpus not present: corpus document skipped"
    fi
}

test_options() {
    local illegal="41 d4 a1 42"
    local escape="00 49 00 4c 00 2d 00 2d 00 44 00 34 00 49 00 4c 00 2d 00 2d 00 41 00 31"
    local cases=(
        "-c|$illegal|00 41 00 42"
        "-c|61 d4 0a 62|00 61 00 0a 00 62"
        "--replace|$illegal|00 41 00 3f 00 42"
        "--escape|$illegal|00 41 $escape 00 42"
        "--restore|49 4c 2d 2d 34 31 42|41 00 42"
        "--restore|4e 49 2d 2d 34 66|4f"
        "--restore|49 4c 2d 2d 34 47|00 49 00 4c 00 2d 00 2d 00 34 00 47"
        "--restore|42 49 4c 2d|00 42 00 49 00 4c 00 2d"
        "--escape --restore|d4 a1 49 4c 2d 2d 44 34|$escape d4"
    )
    local c opts opt_words input expected
    for c in "${cases[@]}"; do
        IFS='|' read -r opts input expected <<<"$c"
        read -ra opt_words <<<"$opts"
        unhex "$input" >"$scratch/in"
        run -f JOHAB -t UCS-2BE "${opt_words[@]}" "$scratch/in"
        check_status "$opts [$input]" 0
        check_out_hex "$opts [$input]" "$expected"
    done

    # No policy makes a cut-off character at the end whole.
    unhex "41 88" >"$scratch/in"
    for opts in -c --replace --escape; do
        run -f JOHAB -t UCS-2BE "$opts" "$scratch/in"
        check_status "$opts, cut-off character" 1
        check_out_hex "$opts, cut-off character" "00 41"
        check_err "$opts, cut-off character" "icvconv: incomplete character at end of $scratch/in"
    done

    # -s keeps quiet about the input but not about the outcome.
    unhex "$illegal" >"$scratch/in"
    run -s -f JOHAB -t UCS-2BE "$scratch/in"
    check_status "-s" 1
    check_err_empty "-s"
    check_out_hex "-s" "00 41"
    run -s -f JOHAB -t UCS-2BE "$scratch/missing"
    check_err "-s with a missing file" "icvconv: cannot open $scratch/missing: No such file or directory"

    run -l
    check_status "-l" 0
    check_err_empty "-l"
    grep -qx 'JOHAP92 -> UCS-2BE' "$scratch/out" || fail "-l does not list JOHAP92 -> UCS-2BE"
    checks=$((checks + 1))

    mkdir -p "$scratch/empty-dir"
    run -l --module-dir "$scratch/empty-dir"
    check_status "-l, empty directory" 0
    check_out_hex "-l, empty directory" ""
    run --module-dir "$scratch/empty-dir" -f JOHAB -t UCS-2BE "$SAMPLES/hello.johab"
    check_status "--module-dir without the module" 1
    check_err "--module-dir without the module" \
        "icvconv: no conversion from JOHAB to UCS-2BE in $scratch/empty-dir"
    unhex "$fixture_in" >"$scratch/in"
    run --module-dir="$MODULE_DIR" -f JOHAB -t UCS-2BE "$scratch/in"
    check_out_hex "--module-dir=DIR" "$fixture_out"

    run --help
    check_status "--help" 0
    grep -q '^Usage: icvconv -f FROM -t TO' "$scratch/out" || fail "--help shows no usage"
    run --version
    check_status "--version" 0
    grep -Eq '^icvconv .* [0-9]+\.[0-9]+\.[0-9]+$' "$scratch/out" || fail "--version: $(cat "$scratch/out")"
    checks=$((checks + 2))

    # Usage errors: status 2, one line and a hint.
    local usage=(
        "-f JOHAB|both -f FROM and -t TO are needed"
        "-t UCS-2BE|both -f FROM and -t TO are needed"
        "-f JOHAB -t UCS-2BE -c --replace|-c, --replace and --escape exclude one another"
        "-f JOHAB -t UCS-2BE --escape -c|-c, --replace and --escape exclude one another"
        "-f JOHAB -t UCS-2BE -x|unknown option -x"
        "-f JOHAB -t UCS-2BE --bogus|unknown option --bogus"
        "-f JOHAB -t|option -t needs an argument"
        "-f JOHAB -t UCS-2BE --module-dir|option --module-dir needs an argument"
    )
    local args arg_words message
    for c in "${usage[@]}"; do
        args=${c%%|*} message=${c#*|}
        read -ra arg_words <<<"$args"
        run "${arg_words[@]}" </dev/null
        check_status "usage [$args]" 2
        check_err "usage [$args]" "icvconv: $message
Try 'icvconv --help' for more information."
    done
}

# Inputs larger than the tool's buffers: every boundary of its 64 KiB reads
# falls inside a character, and the output overflows its buffer many times.
test_streaming() {
    local n=1500000  # 3 MB of two-byte characters after one ASCII byte
    python3 - "$scratch" "$n" <<'EOF'
import sys
d, n = sys.argv[1], int(sys.argv[2])
open(f"{d}/big.johab", "wb").write(b"A" + b"\x88\x61" * n)
open(f"{d}/big.ucs2", "wb").write(b"\x00A" + b"\xac\x00" * n)
# Escapes of illegal pairs: 24 output bytes per 2 input bytes.
open(f"{d}/illegal.johab", "wb").write(b"A" + b"\xd4\xa1" * 100000)
esc = "IL--D4IL--A1".encode("utf-16-be")
open(f"{d}/illegal.ucs2", "wb").write(b"\x00A" + esc * 100000)
# Escapes to restore, cut by buffer boundaries at every phase of their 6 bytes.
open(f"{d}/escapes.johab", "wb").write(b"A" + b"IL--41" * 200000 + b"IL-")
open(f"{d}/escapes.out", "wb").write(b"\x00A" + b"A" * 200000 + "IL-".encode("utf-16-be"))
# An error far from the start, and a cut-off character at the very end.
open(f"{d}/late-error.johab", "wb").write(b"A" + b"\x88\x61" * 200000 + b"\xd4\x41" + b"AB")
open(f"{d}/late-cut.johab", "wb").write(b"A" + b"\x88\x61" * 200000 + b"\x88")
open(f"{d}/late.ucs2", "wb").write(b"\x00A" + b"\xac\x00" * 200000)
EOF
    run -f JOHAB -t UCS-2BE "$scratch/big.johab"
    check_status "big file" 0
    check_files_equal "big file" "$scratch/big.ucs2" "$scratch/out"

    # Through a pipe reads come in whatever sizes the pipe gives.
    status=0
    # shellcheck disable=SC2002  # the pipe is the point
    cat "$scratch/big.johab" | "$ICVCONV" -f JOHAB -t UCS-2BE >"$scratch/out" 2>"$scratch/err" || status=$?
    check_status "big file through a pipe" 0
    check_files_equal "big file through a pipe" "$scratch/big.ucs2" "$scratch/out"

    run --escape -f JOHAB -t UCS-2BE "$scratch/illegal.johab"
    check_status "big file, escapes written" 0
    check_files_equal "big file, escapes written" "$scratch/illegal.ucs2" "$scratch/out"

    run --restore -f JOHAB -t UCS-2BE "$scratch/escapes.johab"
    check_status "big file, escapes restored" 0
    check_files_equal "big file, escapes restored" "$scratch/escapes.out" "$scratch/out"

    run -f JOHAB -t UCS-2BE "$scratch/late-error.johab"
    check_status "illegal input far from the start" 1
    check_err "illegal input far from the start" \
        "icvconv: illegal input sequence at byte offset 400001 in $scratch/late-error.johab"
    check_files_equal "output before illegal input" "$scratch/late.ucs2" "$scratch/out"

    run -f JOHAB -t UCS-2BE "$scratch/late-cut.johab"
    check_status "cut-off character at the end" 1
    check_err "cut-off character at the end" \
        "icvconv: incomplete character at end of $scratch/late-cut.johab"
    check_files_equal "output before the cut-off character" "$scratch/late.ucs2" "$scratch/out"

    # A memory ceiling far below the input size: the tool streams. Sanitizer
    # runtimes reserve more address space than any such ceiling allows.
    if [ "$SANITIZED" = no ]; then
        python3 -c "import sys; open(sys.argv[1], 'wb').write(b'\x88\x61' * 40000000)" \
            "$scratch/huge.johab"
        (ulimit -v 65536; exec "$ICVCONV" -f JOHAB -t UCS-2BE "$scratch/huge.johab") \
            2>"$scratch/err" |
            cmp -s - <(python3 -c "import sys; sys.stdout.buffer.write(b'\xac\x00' * 40000000)")
        local piped=("${PIPESTATUS[@]}")
        status=${piped[0]}
        check_status "80 MB under a 64 MB address space limit" 0
        status=${piped[1]}
        check_status "80 MB under a 64 MB address space limit, output" 0
    fi
    rm -f "$scratch/huge.johab"
}

test_errors() {
    local cases=(
        "41 d4 41 42|00 41|illegal input sequence at byte offset 1 in IN"
        "d8 20||illegal input sequence at byte offset 0 in IN"
        "41 42 88|00 41 00 42|incomplete character at end of IN"
    )
    local c input expected message
    for c in "${cases[@]}"; do
        IFS='|' read -r input expected message <<<"$c"
        unhex "$input" >"$scratch/in"
        run -f JOHAB -t UCS-2BE "$scratch/in"
        check_status "[$input]" 1
        check_out_hex "[$input]" "$expected"
        check_err "[$input]" "icvconv: ${message/IN/$scratch/in}"
    done

    unhex "41 88" >"$scratch/in"
    run -f JOHAB -t UCS-2BE <"$scratch/in"
    check_err "standard input" "icvconv: incomplete character at end of standard input"

    # The first input that fails ends the run; what came before is written.
    unhex "41" >"$scratch/good"
    unhex "d4 41" >"$scratch/bad"
    run -f JOHAB -t UCS-2BE "$scratch/good" "$scratch/bad" "$scratch/good"
    check_status "stops at the failing input" 1
    check_out_hex "stops at the failing input" "00 41"

    # An input that cannot be opened is reported and passed over; the run
    # still fails.
    run -f JOHAB -t UCS-2BE "$scratch/good" "$scratch/nonexistent" "$scratch/good" "$scratch/nonexistent"
    check_status "missing inputs" 1
    check_out_hex "missing inputs" "00 41 00 41"
    check_err "missing inputs" "icvconv: cannot open $scratch/nonexistent: No such file or directory
icvconv: cannot open $scratch/nonexistent: No such file or directory"

    # Names in messages keep control bytes and what is not UTF-8 from the
    # terminal; well-formed text such as Hangul stays as it is.
    local names=(
        $'line\nbreak|line\\x0Abreak'
        $'\e[31mred|\\x1B[31mred'
        $'del\x7f|del\\x7F'
        $'csi\xc2\x9b2J|csi\\xC2\\x9B2J'
        $'bare\x9b|bare\\x9B'
        $'cut\xed\x95|cut\\xED\\x95'
        $'surrogate\xed\xa0\x80|surrogate\\xED\\xA0\\x80'
        $'overlong\xc0\xaf|overlong\\xC0\\xAF'
        $'\xed\x95\x9c\xea\xb8\x80.txt|\xed\x95\x9c\xea\xb8\x80.txt'
        'back\slash|back\slash'
    )
    local name shown
    for c in "${names[@]}"; do
        name=${c%%|*} shown=${c#*|}
        run -f JOHAB -t UCS-2BE "$scratch/$name"
        check_err "name shown [$shown]" "icvconv: cannot open $scratch/$shown: No such file or directory"
    done
    run -f JOHAB -t UCS-2BE -o $'new\nline/out' "$scratch/good"
    check_err "output name shown" 'icvconv: cannot open output file new\x0Aline/out: No such file or directory'
    run -f JOHAB -t UCS-2BE $'--bad\toption'
    check_err "option shown" "icvconv: unknown option --bad\\x09option
Try 'icvconv --help' for more information."

    run -f JOHAB -t UCS-2BE "$scratch"
    check_status "directory as input" 1
    check_err "directory as input" "icvconv: cannot read $scratch: Is a directory"

    run -f JOHAB -t UTF-16 "$scratch/good"
    check_status "missing module" 1
    check_err "missing module" "icvconv: no conversion from JOHAB to UTF-16 in $MODULE_DIR"
}

test_names() {
    local refused=("../JOHAB" "/etc/passwd" "sub/JOHAB" ".." "a..b" "JOHAB;rm" \
                   "$(printf 'A%.0s' {1..65})")
    local name
    for name in "${refused[@]}"; do
        for side in from to; do
            if [ $side = from ]; then
                run --module-dir "$scratch/nonexistent" -f "$name" -t UCS-2BE /dev/null
            else
                run --module-dir "$scratch/nonexistent" -f JOHAB -t "$name" /dev/null
            fi
            check_status "refused $side name [$name]" 1
            check_err "refused $side name [$name]" "icvconv: invalid charset name \"$name\": a name is 1 to 64 letters, digits or -_.:+ and never contains \"..\""
        done
    done
    # The longest name passes the check and is merely not found.
    run --module-dir "$MODULE_DIR" -f "$(printf 'A%.0s' {1..64})" -t UCS-2BE /dev/null
    check_status "64-character name" 1
    grep -q '^icvconv: no conversion from' "$scratch/err" || fail "64-character name: $(cat "$scratch/err")"
    checks=$((checks + 1))

    # Watched from outside: a refused name opens no file at all. The traced
    # run goes without a leak check, which cannot work under ptrace and would
    # fail the run by itself.
    if command -v strace >/dev/null 2>&1; then
        local trap_dir="$scratch/trap"
        mkdir -p "$trap_dir"
        status=0
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            strace -f -qq -e trace=%file,%desc -o "$scratch/trace" \
            "$ICVCONV" --module-dir "$trap_dir" -f ../trap/JOHAB -t UCS-2BE \
            -o "$scratch/trap-out" /dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
        check_status "refused under strace" 1
        check_err "refused under strace" "icvconv: invalid charset name \"../trap/JOHAB\": a name is 1 to 64 letters, digits or -_.:+ and never contains \"..\""
        [ ! -e "$scratch/trap-out" ] || fail "a refused name still created the output file"
        # Everything after starting the program, where its arguments appear.
        grep -v '^[0-9]* *execve(' "$scratch/trace" >"$scratch/trace.calls"
        if grep -q "$trap_dir\|/dev/null\|\.\./trap" "$scratch/trace.calls"; then
            fail "a refused name touched the file system:" \
                "$(grep "$trap_dir\|/dev/null\|\.\./trap" "$scratch/trace.calls")"
        fi
        checks=$((checks + 2))
    else
        echo "strace not installed: file system trace skipped"
    fi
}

# Standard input, output or error closed by the caller: using one fails as
# it would, and no file the tool opens takes its place.
# UCS-2BE back to Johab, and what --unmappable writes for a character Johab
# lacks (e with acute, U+00E9, between "c" and a Hangul syllable).
test_reverse() {
    local cases=(
        "|00 41 ac 00 30 00 d7 a3|41 88 61 d9 31 d3 bd"
        "|fe ff 00 41|41"
        "|00 63 00 e9 d5 5c|63 3f d0 65"
        "--unmappable=replace|00 63 00 e9 d5 5c|63 3f d0 65"
        "--unmappable=discard|00 63 00 e9 d5 5c|63 d0 65"
        "--unmappable=escape|00 63 00 e9 d5 5c|63 4e 49 2d 2d 30 30 4e 49 2d 2d 45 39 d0 65"
        "--unmappable=translit|00 63 00 e9|63 65"  # the library beside the build tree's modules
    )
    local c option input expected rest
    for c in "${cases[@]}"; do
        option=${c%%|*} rest=${c#*|}
        input=${rest%%|*} expected=${rest#*|}
        unhex "$input" >"$scratch/in"
        local args=(-f UCS-2BE -t JOHAB)
        [ -n "$option" ] && args+=("$option")
        run "${args[@]}" "$scratch/in"
        check_status "reverse $option [$input]" 0
        check_out_hex "reverse $option [$input]" "$expected"
    done

    run -f UCS-2BE -t JOHAB --unmappable=nothing "$scratch/in"
    check_status "unknown --unmappable action" 2

    # The bundled sample forward and back is the sample.
    run -f JOHAB -t UCS-2BE "$SAMPLES/hello.johab"
    cp "$scratch/out" "$scratch/sample.ucs2"
    run -f UCS-2BE -t JOHAB "$scratch/sample.ucs2"
    check_status "sample back" 0
    check_files_equal "sample forward and back" "$SAMPLES/hello.johab" "$scratch/out"
}

test_standard_streams() {
    unhex "$fixture_in" >"$scratch/in"
    unhex "41" >"$scratch/good"
    local bad_fd="Bad file descriptor"
    # redirection|arguments|expected stderr
    local cases=(
        "<&-|-o OUT|icvconv: cannot read standard input: $bad_fd"
        "<&-|-o OUT IN -|icvconv: cannot read standard input: $bad_fd"
        "<&-||icvconv: cannot read standard input: $bad_fd"
        ">&-|IN|icvconv: cannot write standard output: $bad_fd"
        ">&-|--help|icvconv: cannot write standard output: $bad_fd"
        ">/dev/full|IN|icvconv: cannot write standard output: No space left on device"
        ">/dev/full|--help|icvconv: cannot write standard output: No space left on device"
        ">/dev/full|--version|icvconv: cannot write standard output: No space left on device"
        ">/dev/full|-l|icvconv: cannot write standard output: No space left on device"
    )
    local c redirection args arg_words message
    for c in "${cases[@]}"; do
        IFS='|' read -r redirection args message <<<"$c"
        rm -f "$scratch/o"
        read -ra arg_words <<<"$args"
        arg_words=("${arg_words[@]//OUT/$scratch/o}")
        arg_words=("${arg_words[@]//IN/$scratch/in}")
        args=${arg_words[*]}
        status=0
        eval '"$ICVCONV" -f JOHAB -t UCS-2BE "${arg_words[@]}" 2>"$scratch/err"' "$redirection" || status=$?
        check_status "[$redirection $args]" 1
        check_err "[$redirection $args]" "$message"
        checks=$((checks + 1))
        [ ! -e "$scratch/o" ] || fail "[$redirection $args] created the output file"
    done

    # With standard error closed, a message has nowhere to go; it never ends
    # up in the output, here a fifo written as the conversion goes.
    mkfifo "$scratch/fifo"
    cat "$scratch/fifo" >"$scratch/out" &
    local reader=$!
    status=0
    "$ICVCONV" -f JOHAB -t UCS-2BE -o "$scratch/fifo" "$scratch/good" "$scratch/nonexistent" \
        "$scratch/good" 2>&- || status=$?
    wait $reader
    check_status "standard error closed" 1
    check_out_hex "standard error closed" "00 41 00 41"
}

declare -F "test_$group" >/dev/null || { echo "no test group $group" >&2; exit 2; }
"test_$group"
finish
