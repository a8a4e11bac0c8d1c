#!/usr/bin/env bash
# The C library's iconv(1) and iconv(3) (through iconv_pieces) convert JOHAP92
# through the adapter exactly as our own tool does, in both directions, on
# real text: whole, with little output room per call, with input in pieces,
# and from many threads. JOHAP92 -> UTF-8 is the adapter's direct step, the
# other charsets go through INTERNAL.
#   gconv_proof_test.sh GROUP GCONV_DIR ICVCONV ICONV_PIECES SAMPLES CORPUS_DIR SANITIZED
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
group=$1 gconv_dir=$2 icvconv=$3 pieces=$4 samples=$5 corpus=$6 sanitized=${7:-no}
if { [ "$group" = iconv1 ] || [ "$group" = ignore ]; } && [ "$sanitized" = yes ]; then
    echo "SKIP: a sanitized adapter cannot load into the system's iconv(1)"; exit 77
fi
# shellcheck source=gconv_test_lib.sh
. "$(dirname "$0")/gconv_test_lib.sh"

# The texts: our sample always, the shared corpus when it is there; a slice of
# it where every call converts only a few bytes.
cp "$samples/hello.johab" "$scratch/sample.johab"
texts=(sample)
if [ -f "$corpus/debian-faq-ko.johab" ]; then
    cp "$corpus/debian-faq-ko.johab" "$scratch/corpus.johab"
    head -c 12000 "$corpus/debian-faq-ko.johab" | sed '$d' >"$scratch/slice.johab"
    texts+=(corpus)
else
    cp "$scratch/sample.johab" "$scratch/slice.johab"
fi

# The same texts in each Unicode charset and in EUC-KR, made by our tool and
# the C library's own converters, never through the adapter. UTF-8 is our
# tool's own, which must agree with the C library's from UCS-2BE and convert
# back to the same Johab.
make_references() {  # name
    local name=$1 cs
    "$icvconv" -f JOHAB -t UCS-2BE "$scratch/$name.johab" >"$scratch/$name.UCS-2BE"
    "$icvconv" -f JOHAB -t UTF-8 "$scratch/$name.johab" >"$scratch/$name.UTF-8"
    system_iconv -f UCS-2BE -t UTF-8 "$scratch/$name.UCS-2BE" >"$scratch/$name.UCS-2BE.UTF-8"
    check_same "icvconv $name -t UTF-8" "$scratch/$name.UCS-2BE.UTF-8" "$scratch/$name.UTF-8"
    "$icvconv" -f UTF-8 -t JOHAB "$scratch/$name.UTF-8" >"$scratch/$name.UTF-8.johab"
    check_same "icvconv $name -f UTF-8" "$scratch/$name.johab" "$scratch/$name.UTF-8.johab"
    system_iconv -f UCS-2BE -t UTF-16LE "$scratch/$name.UCS-2BE" >"$scratch/$name.UTF-16LE"
    # EUC-KR lacks most Hangul syllables: the text is what EUC-KR holds of it.
    system_iconv -c -f UCS-2BE -t EUC-KR "$scratch/$name.UCS-2BE" >"$scratch/$name.EUC-KR" || true
    system_iconv -f EUC-KR -t UCS-2BE "$scratch/$name.EUC-KR" | "$icvconv" -f UCS-2BE -t JOHAB >"$scratch/$name.EUC-KR.johab"
}
for name in "${texts[@]}" slice; do make_references "$name"; done

johab_of() {  # name charset: the Johab text whose conversion to charset is $name.$charset
    if [ "$2" = EUC-KR ]; then echo "$scratch/$1.EUC-KR.johab"; else echo "$scratch/$1.johab"; fi
}

charsets=(UCS-2BE UTF-8 UTF-16LE EUC-KR)

case $group in
iconv1)
    for name in "${texts[@]}"; do
        for cs in "${charsets[@]}"; do
            adapter_iconv -f JOHAP92 -t "$cs" "$(johab_of "$name" "$cs")" >"$scratch/out"
            check_same "iconv(1) $name JOHAP92 -> $cs" "$scratch/$name.$cs" "$scratch/out"
            adapter_iconv -f "$cs" -t JOHAP92 "$scratch/$name.$cs" >"$scratch/out"
            check_same "iconv(1) $name $cs -> JOHAP92" "$(johab_of "$name" "$cs")" "$scratch/out"
        done
    done
    ;;
iconv3)
    for name in "${texts[@]}"; do
        for cs in "${charsets[@]}"; do
            adapter_pieces JOHAP92 "$cs" <"$(johab_of "$name" "$cs")" >"$scratch/out"
            check_same "iconv(3) $name JOHAP92 -> $cs" "$scratch/$name.$cs" "$scratch/out"
            adapter_pieces "$cs" JOHAP92 <"$scratch/$name.$cs" >"$scratch/out"
            check_same "iconv(3) $name $cs -> JOHAP92" "$(johab_of "$name" "$cs")" "$scratch/out"
        done
    done
    ;;
room|pieces)
    if [ "$group" = room ]; then settings=("1 0" "2 0" "3 0" "7 0"); else settings=("0 1" "0 3" "5 3"); fi
    for setting in "${settings[@]}"; do
        read -ra setting_args <<<"$setting"
        for cs in "${charsets[@]}"; do
            adapter_pieces JOHAP92 "$cs" "${setting_args[@]}" <"$(johab_of slice "$cs")" >"$scratch/out"
            check_same "iconv(3) room/piece $setting JOHAP92 -> $cs" "$scratch/slice.$cs" "$scratch/out"
            adapter_pieces "$cs" JOHAP92 "${setting_args[@]}" <"$scratch/slice.$cs" >"$scratch/out"
            check_same "iconv(3) room/piece $setting $cs -> JOHAP92" "$(johab_of slice "$cs")" "$scratch/out"
        done
    done
    ;;
threads)
    # Steps are shared by all conversions of the process under GCONV_PATH;
    # threads keep a conversion each, or open one for every repetition.
    for mode in keep open; do
        for direction in "JOHAP92 UTF-8 slice.johab slice.UTF-8" "UTF-8 JOHAP92 slice.UTF-8 slice.johab" \
                         "JOHAP92 UCS-2BE slice.johab slice.UCS-2BE" "UCS-2BE JOHAP92 slice.UCS-2BE slice.johab"; do
            read -r from to input expected <<<"$direction"
            adapter_pieces "$from" "$to" 0 0 12 40 "$mode" <"$scratch/$input" >"$scratch/out"
            check_same "threads ($mode) $from -> $to" "$scratch/$expected" "$scratch/out"
        done
    done
    ;;
ignore)
    # iconv(1) with //IGNORE or -c on a text far larger than its buffers, a
    # stray lead byte on every line: all the rest is converted, and //IGNORE
    # reports the skips by its exit status.
    for ((i = 0; i < 400; ++i)); do cat "$scratch/slice.johab"; done | sed 's/^/\xd4/' >"$scratch/stray.johab"
    "$icvconv" -c -f JOHAB -t UCS-2BE "$scratch/stray.johab" | system_iconv -f UCS-2BE -t UTF-8 >"$scratch/stray.UTF-8" || true
    for target in UTF-8//IGNORE "UTF-8 -c"; do
        read -ra args <<<"-f JOHAP92 -t $target"
        status=0
        adapter_iconv "${args[@]}" "$scratch/stray.johab" >"$scratch/out" 2>/dev/null || status=$?
        check_same "iconv(1) ${args[*]} on $(wc -c <"$scratch/stray.johab") bytes" "$scratch/stray.UTF-8" "$scratch/out"
        if [ "$target" = UTF-8//IGNORE ]; then check_text "iconv(1) ${args[*]}: exit status" 1 "$status"; fi
    done
    ;;
*)
    echo "unknown group $group" >&2
    exit 2
    ;;
esac
finish
