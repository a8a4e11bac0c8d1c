#!/usr/bin/env bash
# End-to-end tests of icvconv through the real binary and the real module.
# Usage: icvconv_test.sh GROUP ICVCONV MODULE_DIR SAMPLES_DIR [SANITIZED yes|no [CORPUS_DIR
#        [TRANSLIT_LIBRARY [TRANSLIT_FIXED_PATH]]]]
# shellcheck source-path=SCRIPTDIR
set -u
group=$1
ICVCONV=$2
MODULE_DIR=$3
SAMPLES=$4
SANITIZED=${5:-no}
CORPUS=${6:-}
QUILLSTEP=${7:-}
TRANSLIT_FIXED_PATH=${8:-}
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

    # A cut-off character at the very end is illegal input to a policy, and
    # counted; without one it stays an error (test_errors).
    local ends=(
        "-c|41 88|00 41|dropped"
        "--replace|41 88|00 41 00 3f|replaced"
        "--escape|41 88|00 41 00 49 00 4c 00 2d 00 2d 00 38 00 38|escaped"
        "--escape|41 d4|00 41 00 49 00 4c 00 2d 00 2d 00 44 00 34|escaped"
    )
    local verb
    for c in "${ends[@]}"; do
        IFS='|' read -r opts input expected verb <<<"$c"
        unhex "$input" >"$scratch/in"
        run -f JOHAB -t UCS-2BE "$opts" "$scratch/in"
        check_status "$opts, cut-off character [$input]" 0
        check_out_hex "$opts, cut-off character [$input]" "$expected"
        check_err "$opts, cut-off character [$input]" \
            "icvconv: 1 incomplete character at the end of an input $verb"
    done
    # Into Johab: an odd byte at the end of UCS-2BE under a policy.
    unhex "00 41 00" >"$scratch/in"
    run -s -f UCS-2BE -t JOHAB --replace "$scratch/in"
    check_status "--replace, odd byte of UCS-2BE at the end" 0
    check_out_hex "--replace, odd byte of UCS-2BE at the end" "41 3f"
    check_err_empty "--replace, odd byte of UCS-2BE at the end, -s"
    # Each input that ends inside a character counts once.
    unhex "41 88" >"$scratch/in"
    run -f JOHAB -t UCS-2BE -c "$scratch/in" "$scratch/in"
    check_out_hex "-c, two cut-off inputs" "00 41 00 41"
    check_err "-c, two cut-off inputs" "icvconv: 2 incomplete characters at the end of an input dropped"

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
        "icvconv: no conversion from JOHAB to UCS-2BE in $scratch/empty-dir (icvconv -l lists them)"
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
    # The host library's messages show names the same way.
    mkdir -p "$scratch/"$'\xed\x95\x9c\x01'
    run --module-dir "$scratch/"$'\xed\x95\x9c\x01' -f JOHAB -t UCS-2BE "$scratch/good"
    check_err "name shown by the host library" \
        "icvconv: no conversion from JOHAB to UCS-2BE in $scratch/"$'\xed\x95\x9c'"\\x01 (icvconv -l lists them)"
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
    check_err "missing module" "icvconv: no conversion from JOHAB to UTF-16 in $MODULE_DIR (icvconv -l lists them)"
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

# UCS-2BE back to Johab, and what --unmappable writes for a character Johab
# lacks (e with acute, U+00E9, between "c" and a Hangul syllable).
test_reverse() {
    local cases=(
        "|00 41 ac 00 30 00 d7 a3|41 88 61 d9 31 d3 bd"
        "|fe ff 00 41|41"
        "|00 b7|d9 34"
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
        local args=(-s -f UCS-2BE -t JOHAB)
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
    check_err_empty "sample back"
    check_files_equal "sample forward and back" "$SAMPLES/hello.johab" "$scratch/out"
}

# Characters Johab lacks: without a policy the first one ends the run; a
# policy says how many it took.
test_unmappable() {
    local strict="; --unmappable=replace|discard|escape|translit chooses what to write instead"
    # input|output before it|message (IN: the input's name)
    local cases=(
        "00 41 20 ac 00 42|41|U+20AC at byte offset 2 in IN is not in JOHAP92"
        "20 ac|(none)|U+20AC at byte offset 0 in IN is not in JOHAP92"
        "ac 00 00 e9 00 e9|88 61|U+00E9 at byte offset 2 in IN is not in JOHAP92"
        "00 41 00 42 00 43 ff fd|41 42 43|U+FFFD at byte offset 6 in IN is not in JOHAP92"
    )
    local c input expected message option words
    for c in "${cases[@]}"; do
        IFS='|' read -r input expected message <<<"$c"
        [ "$expected" = "(none)" ] && expected=""
        unhex "$input" >"$scratch/in"
        run -f UCS-2BE -t JOHAB "$scratch/in"
        check_status "strict [$input]" 1
        check_out_hex "strict [$input]" "$expected"
        check_err "strict [$input]" "icvconv: ${message/IN/$scratch/in} (${strict#; })"
        run -s -f UCS-2BE -t JOHAB "$scratch/in"
        check_status "strict -s [$input]" 1
        check_err_empty "strict -s [$input]"
    done

    # The offset counts from the start of that input, far beyond the buffers.
    unhex "00 41" >"$scratch/good"
    python3 -c "import sys; open(sys.argv[1], 'wb').write(b'\xac\x00' * 300000 + b'\x20\xac' + b'\x00A')" \
        "$scratch/late"
    run -f UCS-2BE -t JOHAB "$scratch/good" "$scratch/late"
    check_status "strict, late" 1
    check_err "strict, late" "icvconv: U+20AC at byte offset 600000 in $scratch/late is not in JOHAP92 (${strict#; })"
    checks=$((checks + 1))
    [ "$(stat -c %s "$scratch/out")" -eq 600001 ] || fail "strict, late: $(stat -c %s "$scratch/out") bytes written before it"

    # A read may end inside a character, and a call may run out of output
    # room: a call that fails reports no count, and what it converted is
    # counted still.
    local cut_cases=(
        "|00 41 00 e9 00|42|41|"
        "--unmappable=discard|00 41 00 e9 00|42 20 ac|41 42|2 characters that JOHAP92 lacks discarded"
    )
    local first second
    for c in "${cut_cases[@]}"; do
        IFS='|' read -r option first second expected message <<<"$c"
        read -ra words <<<"$option"
        status=0
        { unhex "$first"; sleep 0.3; unhex "$second"; } |
            "$ICVCONV" -f UCS-2BE -t JOHAB "${words[@]}" >"$scratch/out" 2>"$scratch/err" || status=$?
        check_status "read cut [$option]" "$([ -n "$message" ] && echo 0 || echo 1)"
        check_out_hex "read cut [$option]" "$expected"
        [ -n "$message" ] && check_err "read cut [$option]" "icvconv: $message"
    done
    python3 -c "import sys; open(sys.argv[1], 'wb').write(b'\x00\xe9' * 40000)" "$scratch/many"
    run -f UCS-2BE -t JOHAB --unmappable=escape "$scratch/many"
    check_status "escapes beyond the output buffer" 0
    check_err "escapes beyond the output buffer" "icvconv: 40000 characters that JOHAP92 lacks escaped"
    check_same "escapes beyond the output buffer, size" 480000 "$(stat -c %s "$scratch/out")"

    # -o keeps the file as it was.
    printf 'old' >"$scratch/kept"
    unhex "00 41 20 ac" >"$scratch/in"
    run -f UCS-2BE -t JOHAB -o "$scratch/kept" "$scratch/in"
    check_status "strict, -o" 1
    checks=$((checks + 1))
    [ "$(cat "$scratch/kept")" = old ] || fail "strict, -o: the file changed"

    # Policies, counted in characters (here 2 of them), before illegal input
    # handled by -c, which does not count.
    unhex "00 e9 d8 00 ac 00 20 ac 00 41" >"$scratch/in"
    # option|output|verb
    local policies=(
        "--unmappable=replace|3f 88 61 3f 41|replaced with \"?\""
        "--unmappable=discard|88 61 41|discarded"
        "-t JOHAB//IGNORE|88 61 41|discarded"
        "--unmappable=escape|$(printf 'NI--00NI--E9' | od -An -tx1 | xargs) 88 61 $(printf 'NI--20NI--AC' | od -An -tx1 | xargs) 41|escaped"
    )
    local verb
    for c in "${policies[@]}"; do
        IFS='|' read -r option expected verb <<<"$c"
        read -ra words <<<"$option"
        run -f UCS-2BE -t JOHAB -c "${words[@]}" "$scratch/in"
        check_status "$option" 0
        check_out_hex "$option" "$expected"
        check_err "$option" "icvconv: 2 characters that JOHAP92 lacks $verb"
        run -s -f UCS-2BE -t JOHAB -c "${words[@]}" "$scratch/in"
        check_err_empty "$option -s"
    done
    # //IGNORE alone drops the illegal unit too.
    run -f UCS-2BE -t JOHAB//IGNORE "$scratch/in"
    check_status "//IGNORE without -c" 0
    check_out_hex "//IGNORE without -c" "88 61 41"

    # Real text forward and back: nothing lacking, nothing said.
    local doc="$CORPUS/debian-faq-ko.johab"
    if [ -n "$CORPUS" ] && [ -f "$doc" ]; then
        "$ICVCONV" -f JOHAB -t UCS-2BE "$doc" >"$scratch/doc.ucs2"
        run -f UCS-2BE -t JOHAB "$scratch/doc.ucs2"
        check_status "corpus document back" 0
        check_err_empty "corpus document back"
        check_files_equal "corpus document back" "$doc" "$scratch/out"
    else
        echo "corpus not present: corpus document back skipped"
    fi

    # None lacking is said too; the forward direction lacks nothing.
    run -f JOHAB -t UCS-2BE --unmappable=discard "$SAMPLES/hello.johab"
    check_status "forward with a policy" 0
    check_err "forward with a policy" "icvconv: 0 characters that UCS-2BE lacks discarded"

    # Transliteration: said once when no library is where the module looks,
    # beside it (DIR/64/quillstep.so.1) or at the fixed path.
    local bare="$scratch/modules" beside="$scratch/modules-translit"
    mkdir -p "$bare" "$beside/64"
    cp "$MODULE_DIR"/*.so "$bare/"
    cp "$MODULE_DIR"/*.so "$beside/"
    cp "$QUILLSTEP" "$beside/64/quillstep.so.1"
    unhex "00 63 00 e9 00 e9" >"$scratch/in"
    local fixed=$TRANSLIT_FIXED_PATH
    if [ -n "$fixed" ] && [ ! -e "$fixed" ]; then
        for option in --unmappable=translit -tJOHAB//TRANSLIT; do
            run --module-dir "$bare" -f UCS-2BE -t JOHAB "$option" "$scratch/in"
            check_status "$option without the library" 0
            check_out_hex "$option without the library" "63 3f 3f"
            check_err "$option without the library" "icvconv: no transliteration library at $bare/64/quillstep.so.1 or $fixed: characters the target lacks become \"?\"
icvconv: 2 characters that JOHAP92 lacks transliterated"
        done
    else
        echo "a transliteration library is installed at its fixed path: its absence not tested"
    fi
    run --module-dir "$beside" -f UCS-2BE -t JOHAB --unmappable=translit "$scratch/in"
    check_status "--unmappable=translit, library beside the module" 0
    check_out_hex "--unmappable=translit, library beside the module" "63 65 65"
    check_err "--unmappable=translit, library beside the module" \
        "icvconv: 2 characters that JOHAP92 lacks transliterated"

    # iconv(1)'s suffixes, in any case and together; others are refused.
    unhex "00 41 20 ac" >"$scratch/in"
    run -s -f UCS-2BE -t johab//translit//ignore --module-dir "$bare" "$scratch/in"
    check_status "//translit//ignore" 0
    check_out_hex "//translit//ignore" "41 3f"
    run -f UCS-2BE -t JOHAB//BOGUS "$scratch/in"
    check_status "unknown suffix" 2
    check_err "unknown suffix" "icvconv: unknown suffix //BOGUS of -t: //IGNORE and //TRANSLIT are known
Try 'icvconv --help' for more information."
}

# Batches: every input to a file of its own, in one run that goes on past
# a file that fails; names with spaces, newlines and bytes that are not UTF-8.
test_batch() {
    local src="$scratch/src" names=("plain" "with space" $'new\nline' $'not\xffutf8' "sub/dir/deep")
    local name
    mkdir -p "$src/sub/dir"
    for name in "${names[@]}"; do unhex "$fixture_in" >"$src/$name"; done
    unhex "41 d4 41" >"$src/bad"
    (
        cd "$src" || exit 1
        "$ICVCONV" -f JOHAB -t UCS-2BE --output-dir "$scratch/out-dir" \
            plain bad "with space" $'new\nline' $'not\xffutf8' sub/dir/deep missing ../plain
    ) >"$scratch/out" 2>"$scratch/err"
    status=$?
    check_status "--output-dir" 1
    check_err "--output-dir" "icvconv: illegal input sequence at byte offset 1 in bad
icvconv: cannot open missing: No such file or directory
icvconv: cannot place ../plain under $scratch/out-dir: its name leads out of it
icvconv: 3 of 8 files not converted; each is named above"
    for name in "${names[@]}"; do
        checks=$((checks + 1))
        [ "$(hex "$scratch/out-dir/$name")" = "$fixture_out" ] || fail "--output-dir: [$name] holds $(hex "$scratch/out-dir/$name")"
    done
    checks=$((checks + 1))
    if [ -e "$scratch/out-dir/bad" ] || [ -e "$scratch/out-dir/missing" ]; then
        fail "--output-dir wrote a file that failed"
    fi

    # find -print0 | xargs -0, as the README shows.
    status=0
    (cd "$src" && find . -type f -print0 | xargs -0 "$ICVCONV" -f JOHAB -t UCS-2BE -c --output-dir "$scratch/tree") \
        >"$scratch/out" 2>"$scratch/err" || status=$?
    check_status "find -print0 | xargs -0" 0
    for name in "${names[@]}"; do
        checks=$((checks + 1))
        [ "$(hex "$scratch/tree/$name")" = "$fixture_out" ] || fail "xargs -0: [$name]"
    done

    # --in-place keeps links, modes and owners; --backup keeps the old bytes.
    local ip="$scratch/in-place"
    mkdir -p "$ip"
    unhex "$fixture_in" >"$ip/one two"
    chmod 640 "$ip/one two"
    ln "$ip/one two" "$ip/link"
    unhex "$fixture_in" >"$ip/"$'x\ny'
    unhex "41 d4 41" >"$ip/bad"
    run -f JOHAB -t UCS-2BE --in-place --backup=.orig "$ip/one two" "$ip/bad" "$ip/"$'x\ny'
    check_status "--in-place" 1
    check_err "--in-place" "icvconv: illegal input sequence at byte offset 1 in $ip/bad
icvconv: 1 of 3 files not converted; each is named above"
    check_same "--in-place, converted" "$fixture_out" "$(hex "$ip/one two")"
    check_same "--in-place, link" "$fixture_out" "$(hex "$ip/link")"
    check_same "--in-place, mode" 640 "$(stat -c %a "$ip/one two")"
    check_same "--in-place, backup" "$fixture_in" "$(hex "$ip/one two.orig")"
    check_same "--in-place, newline" "$fixture_out" "$(hex "$ip/"$'x\ny')"
    check_same "--in-place, failed file kept" "41 d4 41" "$(hex "$ip/bad")"
    checks=$((checks + 1))
    [ ! -e "$ip/bad.orig" ] || fail "--in-place made a backup of a file it did not convert"
    run -f JOHAB -t UCS-2BE --in-place "$ip/link"
    check_status "--in-place without a backup" 1  # UCS-2BE is not Johab any more

    local usage=(
        "--in-place|--in-place needs the files to convert"
        "--output-dir d|--output-dir needs the files to convert"
        "--in-place -o x f|-o, --output-dir and --in-place exclude one another"
        "--backup=~ f|--backup goes with --in-place"
        "--in-place --backup=a/b f|--backup needs a suffix without \"/\""
        "--in-place -|standard input has no name to convert into a file"
    )
    local c args arg_words message
    for c in "${usage[@]}"; do
        args=${c%%|*} message=${c#*|}
        read -ra arg_words <<<"$args"
        run -f JOHAB -t UCS-2BE "${arg_words[@]}" </dev/null
        check_status "usage [$args]" 2
        check_err "usage [$args]" "icvconv: $message
Try 'icvconv --help' for more information."
    done
}

# --check: valid Johab or not, and what else fits the whole file.
test_check() {
    local d="$scratch/check"
    mkdir -p "$d"
    cp "$SAMPLES/hello.johab" "$d/johab"
    printf 'plain text\n' >"$d/ascii"
    cp "$SAMPLES/hello.utf8" "$d/utf8"
    iconv -f UTF-8 -t EUC-KR "$SAMPLES/hello.utf8" >"$d/euc-kr"
    unhex "41 88 61 d4 41" >"$d/bad"
    unhex "41 d8" >"$d/cut"
    unhex "b0 a1 c5 52" >"$d/cp949"  # 가, then a syllable only CP949 has
    # file|verdict
    local cases=(
        "johab|valid JOHAP92"
        "ascii|valid JOHAP92 (pure ASCII)"
        "utf8|not JOHAP92: illegal input at byte offset OFFSET; valid UTF-8"
        "euc-kr|not JOHAP92: illegal input at byte offset OFFSET; valid EUC-KR, CP949"
        "cp949|not JOHAP92: illegal input at byte offset 2; valid CP949"
        "bad|not JOHAP92: illegal input at byte offset 3; not valid UTF-8, EUC-KR or CP949 either"
        "cut|not JOHAP92: incomplete character at the end, byte offset 1; not valid UTF-8, EUC-KR or CP949 either"
    )
    local c file verdict
    for c in "${cases[@]}"; do
        file=${c%%|*} verdict=${c#*|}
        run --check -f JOHAB "$d/$file"
        checks=$((checks + 1))
        [[ $(cat "$scratch/out") == "$d/$file: "${verdict/OFFSET/[0-9]*} ]] ||
            fail "--check $file: [$(cat "$scratch/out")], expected [$d/$file: $verdict]"
        case $verdict in
        valid*) check_status "--check $file" 0 ;;
        *) check_status "--check $file" 1 ;;
        esac
    done
    run --check -f JOHAB "$d/johab" "$d/missing" "$d/"ascii
    check_status "--check, a missing file" 1
    check_err "--check, a missing file" "icvconv: cannot open $d/missing: No such file or directory"
    check_same "--check, lines" 2 "$(wc -l <"$scratch/out")"
    run --check -f JOHAB -o x "$d/johab"
    check_status "--check -o" 2
}

# Standard input, output or error closed by the caller: using one fails as
# it would, and no file the tool opens takes its place.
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
        # Whole words only: the scratch directory's random name may hold "IN".
        local k
        for k in "${!arg_words[@]}"; do
            case ${arg_words[k]} in
                OUT) arg_words[k]=$scratch/o ;;
                IN) arg_words[k]=$scratch/in ;;
            esac
        done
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
