#!/usr/bin/env bash
# End-to-end tests of icvconv -o: which files it replaces and how, and that
# nothing is left behind whatever ends the run.
# Usage: icvconv_output_test.sh GROUP ICVCONV [MODULE_DIR [SANITIZED yes|no]]
# The tool finds its module by itself, and no check depends on sanitizers, so
# the last two, given as to the other icvconv tests, go unused.
# Exits 77 (skipped) when the group needs root and cannot have it.
# shellcheck source-path=SCRIPTDIR
set -u
group=$1
ICVCONV=$2
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"

fixture_in="41 88 61 d9 31 d3 bd 0a"
fixture_out="00 41 ac 00 30 00 d7 a3 00 0a"
unhex "$fixture_in" >"$scratch/in"
unhex "41 d4 41" >"$scratch/bad"

convert_to() {  # OUTPUT INPUT...: the fixture conversion into OUTPUT
    local output=$1
    shift
    run -f JOHAB -t UCS-2BE -o "$output" "$@"
}

check_file_hex() {  # what file expected-hex
    checks=$((checks + 1))
    local got
    got=$(hex "$2")
    [ "$got" = "$3" ] || fail "$1: $2 holds [$got], expected [$3]"
}

check_listing() {  # what dir expected-names: the names in dir, hidden ones included
    checks=$((checks + 1))
    local got
    got=$(find "$2" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
    [ "$got" = "$3" ] || fail "$1: $2 holds [$got], expected [$3]"
}

check_same() {  # what expected actual
    checks=$((checks + 1))
    [ "$2" = "$3" ] || fail "$1: [$3], expected [$2]"
}

test_output_file() {
    local dir="$scratch/o"
    mkdir -p "$dir"

    # A new file gets the mode a new file gets.
    (umask 027; exec "$ICVCONV" -f JOHAB -t UCS-2BE -o "$dir/new" "$scratch/in")
    status=$?
    check_status "-o new file" 0
    check_file_hex "-o new file" "$dir/new" "$fixture_out"
    check_same "-o new file, mode" 640 "$(stat -c %a "$dir/new")"

    # An existing file keeps its mode; stdout gets nothing.
    printf 'old contents\n' >"$dir/existing"
    chmod 604 "$dir/existing"
    convert_to "$dir/existing" "$scratch/in"
    check_status "-o existing file" 0
    check_out_hex "-o existing file, stdout" ""
    check_file_hex "-o existing file" "$dir/existing" "$fixture_out"
    check_same "-o existing file, mode" 604 "$(stat -c %a "$dir/existing")"

    # On failure the file is left exactly as it was, and no temporary remains;
    # an input that cannot be opened fails the run even when others convert.
    printf 'keep me\n' >"$dir/keep"
    cp "$dir/keep" "$scratch/keep.orig"
    local failing=(
        "$scratch/bad"
        "$scratch/in $scratch/nonexistent"
        "$scratch/nonexistent $scratch/in"
        "$scratch/in $scratch"
    )
    local inputs input_list
    for inputs in "${failing[@]}"; do
        read -ra input_list <<<"$inputs"
        convert_to "$dir/keep" "${input_list[@]}"
        check_status "-o kept on failure [$inputs]" 1
        check_files_equal "-o kept on failure [$inputs]" "$scratch/keep.orig" "$dir/keep"
    done
    convert_to "$dir/never" "$scratch/bad"
    check_status "-o not created on failure" 1
    check_listing "-o leaves nothing on failure" "$dir" "existing keep new "

    # The output may be one of the inputs, even twice over.
    cp "$scratch/in" "$dir/inplace"
    convert_to "$dir/inplace" "$dir/inplace" "$dir/inplace"
    check_status "-o one of the inputs" 0
    check_file_hex "-o one of the inputs" "$dir/inplace" "$fixture_out $fixture_out"

    # Symbolic links lead to the file that is replaced or created; the links
    # themselves stay.
    local links="$scratch/links"
    mkdir -p "$links/sub"
    printf 'x' >"$links/target"
    ln -s target "$links/to-target"
    ln -s made "$links/dangling"
    ln -s sub/chained "$links/to-sub"
    ln -s ../link-made "$links/sub/chained"
    ln -s loop "$links/loop"
    local cases=(
        "to-target|target"
        "dangling|made"
        "to-sub|link-made"
    )
    local c link file
    for c in "${cases[@]}"; do
        link=${c%%|*} file=${c#*|}
        convert_to "$links/$link" "$scratch/in"
        check_status "-o through link $link" 0
        check_file_hex "-o through link $link" "$links/$file" "$fixture_out"
        checks=$((checks + 1))
        [ -L "$links/$link" ] || fail "-o through link $link replaced the link itself"
    done
    convert_to "$links/loop" "$scratch/in"
    check_status "-o into a link loop" 1
    check_err "-o into a link loop" \
        "icvconv: cannot open output file $links/loop: Too many levels of symbolic links"

    # A name as long as a name may be, new and then replaced.
    local long
    long=$(printf 'n%.0s' {1..255})
    for c in new existing; do
        convert_to "$dir/$long" "$scratch/in"
        check_status "-o $c name of NAME_MAX bytes" 0
        check_file_hex "-o $c name of NAME_MAX bytes" "$dir/$long" "$fixture_out"
    done
    rm -f "$dir/$long"

    # Hard links keep sharing the file.
    printf 'old' >"$dir/linked"
    ln "$dir/linked" "$dir/other-link"
    local inode
    inode=$(stat -c %i "$dir/linked")
    convert_to "$dir/linked" "$scratch/in"
    check_status "-o file with two links" 0
    check_file_hex "-o file with two links, other link" "$dir/other-link" "$fixture_out"
    check_same "-o file with two links, inode" "$inode" "$(stat -c %i "$dir/linked")"

    # Something other than a regular file is written, never replaced.
    convert_to /dev/null "$scratch/in"
    check_status "-o /dev/null" 0
    checks=$((checks + 1))
    [ -c /dev/null ] || fail "-o replaced /dev/null"

    local refused=(
        "$scratch/no-such-dir/out|No such file or directory"
        "$dir|Is a directory"
        "$dir/|Is a directory"
        "$dir/keep/out|Not a directory"
    )
    local path reason
    for c in "${refused[@]}"; do
        path=${c%%|*} reason=${c#*|}
        convert_to "$path" "$scratch/in"
        check_status "-o $path" 1
        check_err "-o $path" "icvconv: cannot open output file $path: $reason"
    done
}

# Who may write what: run as an unprivileged user against files and
# directories of different owners and modes.
test_output_owners() {
    local nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    if [ "$(id -u)" -ne 0 ] || ! "${nobody[@]}" true 2>/dev/null; then
        echo "SKIP: needs root and setpriv to act as another user"
        exit 77
    fi
    chmod 755 "$scratch"
    chmod 644 "$scratch/in"
    # Where the output waits when the target's directory takes no new file.
    local nobody_tmp="$scratch/tmp-nobody"
    mkdir "$nobody_tmp"
    chown nobody:nogroup "$nobody_tmp"

    # what|directory owner and mode|file owner, group and mode|run as|outcome
    # outcome: refused, replaced (a new inode may take the name) or rewritten
    # (the same inode).
    local cases=(
        "own file of mode 0444|nobody 755|nobody:nogroup 444|nobody|refused"
        "another owner's file in one's own directory|nobody 755|root:root 644|nobody|refused"
        "own file in a directory one may not write|root 755|nobody:nogroup 644|nobody|rewritten"
        "another owner's writable file in one's own directory|nobody 755|root:root 666|nobody|rewritten"
        "another owner's writable file in a sticky directory|root 1777|root:root 666|nobody|rewritten"
        "own file in a sticky directory|root 1777|nobody:nogroup 600|nobody|replaced"
        "another owner's and group's file, written by root|root 755|nobody:nogroup 4750|root|replaced"
    )
    local c what dir_attrs file_attrs user outcome i=0
    for c in "${cases[@]}"; do
        IFS='|' read -r what dir_attrs file_attrs user outcome <<<"$c"
        i=$((i + 1))
        local dir="$scratch/case$i" file="$scratch/case$i/out"
        mkdir "$dir"
        printf 'old' >"$file"
        chown "${file_attrs% *}" "$file"
        chmod "${file_attrs#* }" "$file"
        chown "${dir_attrs% *}" "$dir"
        chmod "${dir_attrs#* }" "$dir"
        local before inode
        before=$(stat -c '%U:%G %a' "$file")
        inode=$(stat -c %i "$file")
        status=0
        if [ "$user" = nobody ]; then
            "${nobody[@]}" env TMPDIR="$nobody_tmp" "$ICVCONV" -f JOHAB -t UCS-2BE -o "$file" \
                "$scratch/in" >"$scratch/out" 2>"$scratch/err" || status=$?
        else
            convert_to "$file" "$scratch/in"
        fi
        check_same "$what: owner and mode" "$before" "$(stat -c '%U:%G %a' "$file")"
        check_listing "$what: nothing left behind" "$dir" "out "
        if [ "$outcome" = refused ]; then
            check_status "$what" 1
            check_err "$what" "icvconv: cannot open output file $file: Permission denied"
            check_file_hex "$what" "$file" "6f 6c 64"
            continue
        fi
        check_status "$what" 0
        check_err_empty "$what"
        check_file_hex "$what" "$file" "$fixture_out"
        [ "$outcome" = rewritten ] && check_same "$what: inode" "$inode" "$(stat -c %i "$file")"
    done

    # An access ACL would not pass to a new file; the file is rewritten and
    # keeps it. The ACL is set as its extended attribute: user::rw-
    # user:nobody:rw- group::r-- mask::rw- other::r--.
    local acl="$scratch/acl"
    printf 'old' >"$acl"
    if python3 - "$acl" <<'EOF_PY'
import os, struct, sys
entries = [(0x01, 6, 0xFFFFFFFF), (0x02, 6, 65534), (0x04, 4, 0xFFFFFFFF),
           (0x10, 6, 0xFFFFFFFF), (0x20, 4, 0xFFFFFFFF)]
blob = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries)
try:
    os.setxattr(sys.argv[1], "system.posix_acl_access", blob)
except OSError:
    sys.exit(1)
EOF_PY
    then
        local acl_before
        acl_before=$(python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "system.posix_acl_access").hex())' "$acl")
        convert_to "$acl" "$scratch/in"
        check_status "file with an ACL" 0
        check_file_hex "file with an ACL" "$acl" "$fixture_out"
        check_same "file with an ACL: ACL" "$acl_before" \
            "$(python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "system.posix_acl_access").hex())' "$acl" 2>&1)"
    else
        echo "the file system takes no ACL: file with an ACL skipped"
    fi

    # A file bind-mounted over another cannot be renamed over; it is written
    # in place, in a mount namespace of the test's own.
    if unshare -m true 2>/dev/null; then
        local mounted="$scratch/mounted"
        mkdir "$mounted"
        printf 'old' >"$scratch/bound"
        printf 'covered' >"$mounted/file"
        status=0
        # shellcheck disable=SC2016  # expanded by the shell in the namespace
        unshare -m bash -c 'mount --bind "$1" "$2" && exec "$3" -f JOHAB -t UCS-2BE -o "$2" "$4"' \
            bind "$scratch/bound" "$mounted/file" "$ICVCONV" "$scratch/in" \
            >"$scratch/out" 2>"$scratch/err" || status=$?
        check_status "bind-mounted file" 0
        check_err_empty "bind-mounted file"
        check_file_hex "bind-mounted file" "$scratch/bound" "$fixture_out"
        check_file_hex "bind-mounted file, file beneath" "$mounted/file" "$(printf covered | od -An -tx1 | xargs)"
        check_listing "bind-mounted file: nothing left behind" "$mounted" "file "
    else
        echo "unshare -m not possible: bind-mounted file skipped"
    fi
}

# wait_for_output PID DIR: until PID holds a file of DIR open that it has
# written to; the conversion is then under way.
wait_for_output() {
    local tries fd target
    for ((tries = 0; tries < 250; tries++)); do
        for fd in /proc/"$1"/fd/*; do
            target=$(readlink "$fd" 2>/dev/null) || continue
            [[ $target == "$2/"* ]] && [ "$(stat -L -c %s "$fd" 2>/dev/null || echo 0)" -gt 0 ] && return 0
        done
        sleep 0.02
    done
    return 1
}

# Runs icvconv -o DIR/keep on a fifo in the background, fed by descriptor 3;
# sets $pid. PREFIX... runs before it, within the background job.
start_on_fifo() {  # dir prefix...
    local dir=$1
    shift
    rm -f "$scratch/fifo"
    mkfifo "$scratch/fifo"
    exec 3<>"$scratch/fifo"
    # The tool must not hold the fifo open for writing itself, or it never
    # sees its end.
    "$@" "$ICVCONV" -f JOHAB -t UCS-2BE -o "$dir/keep" "$scratch/fifo" 2>"$scratch/err" 3>&- &
    pid=$!
    printf 'AB' >&3
    wait_for_output "$pid" "$dir" || fail "icvconv did not start converting"
}

finish_fifo() {  # sets $status from the background job
    exec 3>&-
    status=0
    wait "$pid" || status=$?
}

test_output_signals() {
    printf 'keep me\n' >"$scratch/keep.orig"
    local dir="$scratch/sig"
    mkdir -p "$dir"

    # Whatever ends the run, the file keeps what it had and no other name
    # appears beside it, neither during the run nor after it.
    # signal|expected status (empty: any failure, as sanitizers catch crashes).
    # SIGINT is left out: a background job starts with it ignored.
    local cases=("KILL|137" "TERM|143" "HUP|129" "SEGV|" "ABRT|")
    local c sig expected
    for c in "${cases[@]}"; do
        sig=${c%%|*} expected=${c#*|}
        cp "$scratch/keep.orig" "$dir/keep"
        start_on_fifo "$dir" env
        check_listing "SIG$sig: during the run" "$dir" "keep "
        kill -"$sig" "$pid"
        finish_fifo
        if [ -n "$expected" ]; then
            check_status "SIG$sig" "$expected"
        else
            checks=$((checks + 1))
            [ "$status" -ne 0 ] || fail "SIG$sig: exit status 0"
        fi
        check_files_equal "SIG$sig" "$scratch/keep.orig" "$dir/keep"
        check_listing "SIG$sig: after the run" "$dir" "keep "
    done

    # Output beyond the file size limit: killed by SIGXFSZ, or, with that
    # signal ignored, a failed write.
    python3 -c "import sys; open(sys.argv[1], 'wb').write(b'\x88\x61' * 50000)" "$scratch/big"
    cp "$scratch/keep.orig" "$dir/keep"
    status=0
    (ulimit -f 64; exec "$ICVCONV" -f JOHAB -t UCS-2BE -o "$dir/keep" "$scratch/big") \
        2>"$scratch/err" || status=$?
    check_status "file size limit" 153
    check_files_equal "file size limit" "$scratch/keep.orig" "$dir/keep"
    check_listing "file size limit: nothing left behind" "$dir" "keep "
    status=0
    (ulimit -f 64; trap '' XFSZ; exec "$ICVCONV" -f JOHAB -t UCS-2BE -o "$dir/keep" "$scratch/big") \
        2>"$scratch/err" || status=$?
    check_status "file size limit, SIGXFSZ ignored" 1
    check_err "file size limit, SIGXFSZ ignored" "icvconv: cannot write $dir/keep: File too large"
    check_files_equal "file size limit, SIGXFSZ ignored" "$scratch/keep.orig" "$dir/keep"
    check_listing "file size limit, SIGXFSZ ignored: nothing left behind" "$dir" "keep "

    # Signals the caller ignores (nohup, a background job) do not end the run.
    cp "$scratch/keep.orig" "$dir/keep"
    start_on_fifo "$dir" bash -c 'trap "" HUP INT QUIT TERM; exec "$@"' ignoring
    for sig in HUP INT QUIT TERM; do kill -"$sig" "$pid" 2>/dev/null; done
    unhex "88 61" >&3
    finish_fifo
    check_status "ignored signals" 0
    check_err_empty "ignored signals"
    check_file_hex "ignored signals" "$dir/keep" "00 41 00 42 ac 00"
    check_listing "ignored signals: nothing left behind" "$dir" "keep "
}

# A full file system while a file is rewritten in its own inode (every case
# where a rename cannot keep what the file has): the rewrite fails before it
# touches the old contents. Runs itself again in a mount namespace of its
# own, on a 1 MiB tmpfs; needs root and setpriv.
test_output_full() {
    local nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    if [ "$(id -u)" -ne 0 ] || ! "${nobody[@]}" true 2>/dev/null || ! unshare -m true 2>/dev/null; then
        echo "SKIP: needs root, setpriv and unshare -m"
        exit 77
    fi
    status=0
    unshare -m bash "$0" output_full_inside "$ICVCONV" || status=$?
    exit "$status"
}

test_output_full_inside() {
    local full="$scratch/full"
    mkdir "$full"
    mount -t tmpfs -o size=1m,mode=755 icvconv-test "$full" || { echo "SKIP: cannot mount a tmpfs"; exit 77; }
    chmod 755 "$scratch"
    # 200 KiB of output over a file of 16 KiB.
    python3 -c "import sys; open(sys.argv[1], 'wb').write(b'A' * 102400)" "$scratch/in"
    chmod 644 "$scratch/in"
    python3 -c "import sys; open(sys.argv[1], 'wb').write(b'\x00A' * 102400)" "$scratch/expected"
    head -c 16384 /dev/zero | tr '\0' o >"$scratch/old"
    local nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    local nobody_tmp="$scratch/tmp-nobody"
    mkdir "$nobody_tmp"
    chown nobody:nogroup "$nobody_tmp"
    local acl_blob=0200000001000600ffffffff02000600feff000004000400ffffffff10000600ffffffff20000400ffffffff

    # Lays out one case in $full/d and sets $target (the file written) and
    # $runner; the others in it (links, bound files) are checked by check_kept.
    setup_case() {
        rm -rf "$full/d" "$full/fill"
        mkdir "$full/d"
        cp "$scratch/old" "$full/d/out"
        target="$full/d/out"
        runner=()
        case $1 in
        hard-link)
            ln "$full/d/out" "$full/d/link" ;;
        another-owner)
            chown nobody:nogroup "$full/d"
            chmod 666 "$full/d/out"
            runner=("${nobody[@]}" env TMPDIR="$nobody_tmp") ;;
        acl)
            python3 -c "import os, sys; os.setxattr(sys.argv[1], 'system.posix_acl_access', bytes.fromhex(sys.argv[2]))" \
                "$full/d/out" "$acl_blob" 2>/dev/null || return 1 ;;
        unwritable-dir)
            chown nobody:nogroup "$full/d/out"
            runner=("${nobody[@]}" env TMPDIR="$nobody_tmp") ;;
        bind-mount)
            printf 'covered' >"$full/d/covered"
            mount --bind "$full/d/out" "$full/d/covered"
            target="$full/d/covered" ;;
        esac
    }

    local cases=(hard-link another-owner acl unwritable-dir bind-mount)
    local c avail free fill failures_seen
    for c in "${cases[@]}"; do
        failures_seen=0
        # Free room from far too little to plenty, so that some runs stop
        # while the file is rewritten.
        for avail in 96 160 224 288 352 416 480 544; do
            if ! setup_case "$c"; then
                echo "the file system takes no ACL: $c skipped"
                break
            fi
            free=$(df --output=avail -k "$full" | tail -1)
            fill=$((free - avail))
            [ "$fill" -gt 0 ] && fallocate -l "${fill}k" "$full/fill"
            status=0
            "${runner[@]}" "$ICVCONV" -f JOHAB -t UCS-2BE -o "$target" "$scratch/in" \
                >"$scratch/out" 2>"$scratch/err" || status=$?
            checks=$((checks + 1))
            if [ "$status" -eq 0 ]; then
                cmp -s "$scratch/expected" "$full/d/out" || fail "$c, $avail KiB free: converted, but the file differs"
            elif grep -q 'No space left on device' "$scratch/err"; then
                failures_seen=$((failures_seen + 1))
                cmp -s "$scratch/old" "$full/d/out" ||
                    fail "$c, $avail KiB free: the old contents are gone ($(stat -c %s "$full/d/out") bytes now)"
            else
                fail "$c, $avail KiB free: exit status $status: $(cat "$scratch/err")"
            fi
            if [ "$c" = hard-link ]; then
                check_same "$c, $avail KiB free: the link" "$(stat -c %i "$full/d/out")" "$(stat -c %i "$full/d/link")"
            fi
            [ "$c" = bind-mount ] && umount "$full/d/covered"
        done
        checks=$((checks + 1))
        [ "$failures_seen" -gt 0 ] || [ "$avail" = 96 ] || fail "$c: no run met a full file system"
    done
    umount "$full"
}

declare -F "test_$group" >/dev/null || { echo "no test group $group" >&2; exit 2; }
"test_$group"
finish
