#!/usr/bin/env bash
# The bash completion and the manual page against the tool: every option
# that icvconv --help shows is completed and accepted by the tool, and each
# appears in icvconv(1); charset names come from the module directory; the
# values the completion offers for an option are the ones the help names.
#   completion_test.sh COMPLETION MAN_DIR ICVCONV MODULE_DIR
# shellcheck source-path=SCRIPTDIR
set -uo pipefail
completion=$1 man_dir=$2 icvconv=$(realpath "$3") module_dir=$4
failures=0 checks=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/completion-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
err_file="$scratch/err"
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# shellcheck source=../../completion/icvconv
. "$completion"

# complete WORD...: what the completion offers for the last word.
complete_words() {
    COMP_WORDS=("$icvconv" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _icvconv
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() {  # what expected-words-one-per-line actual
    checks=$((checks + 1))
    [ "$2" = "$3" ] || fail "$1: offered [$(echo "$3" | tr '\n' ' ')], expected [$(echo "$2" | tr '\n' ' ')]"
}
lines() { printf '%s\n' "$@" | sort; }

help=$("$icvconv" --help)
# The option words of the help read on their own terms: every "-x" or
# "--xyz" that stands after a blank, a comma or a bracket.
mapfile -t help_options < <(grep -oE '(^|[ ,[])--?[a-z][a-z-]*' <<<"$help" | sed 's/^[ ,[]//' | sort -u)
checks=$((checks + 1))
[ "${#help_options[@]}" -ge 10 ] || fail "too few options in --help: ${help_options[*]}"

offered=$( (complete_words -; complete_words --) | sed 's/=$//' | sort -u)
expect "every option of --help, completed" "$(lines "${help_options[@]}")" "$offered"

manual=$(sed 's/\\-/-/g' "$man_dir/icvconv.1")
for option in "${help_options[@]}"; do
    # The tool knows each option (an argument it lacks is another error).
    checks=$((checks + 1))
    "$icvconv" "$option" </dev/null >/dev/null 2>"$err_file" || true
    ! grep -qiE 'unrecognized|invalid option|unknown option' "$err_file" ||
        fail "icvconv does not know $option: $(cat "$err_file")"
    checks=$((checks + 1))
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$manual" || fail "icvconv(1) does not describe $option"
done

# Charset names from the module directory, and the JOHAB alias; after -f,
# -t offers only what that charset converts to.
names=$( "$icvconv" -l --module-dir "$module_dir" | awk '{print $1; print $3}'; echo JOHAB)
expect "-f NAME" "$(sort -u <<<"$names")" "$(complete_words --module-dir "$module_dir" -f "")"
expect "--from-code=U" "$(lines UCS-2BE UTF-8)" "$(complete_words --module-dir "$module_dir" --from-code=U)"
expect "--to-code = after -f JOHAB" "$(lines UCS-2BE UTF-8)" \
    "$(complete_words --module-dir "$module_dir" -f JOHAB --to-code = "")"
expect "-t after -f UCS-2BE" "JOHAP92" "$(complete_words --module-dir "$module_dir" -f ucs-2be -t "")"

# Values of an option: each is named in the help and accepted by the tool.
for option in "${!_icvconv_option_values[@]}"; do
    for value in ${_icvconv_option_values[$option]}; do
        checks=$((checks + 1))
        grep -qw -- "$value" <<<"$help" || fail "$option=$value is not in --help"
        checks=$((checks + 1))
        "$icvconv" -f UCS-2BE -t JOHAB --module-dir "$module_dir" "$option=$value" </dev/null >/dev/null 2>"$err_file" ||
            fail "icvconv refuses $option=$value: $(cat "$err_file")"
    done
done
expect "--unmappable=" "$(read -ra values <<<"${_icvconv_option_values[--unmappable]}"; lines "${values[@]}")" "$(complete_words --unmappable=)"

# Files for -o and for the inputs.
cd "$scratch" && touch "some input.txt" && mkdir some-dir
expect "-o FILE" "$(lines "some input.txt" some-dir)" "$(complete_words -o som)"
expect "an input" "$(lines "some input.txt" some-dir)" "$(complete_words -f JOHAB -t UCS-2BE som)"
expect "--module-dir=DIR" "some-dir" "$(complete_words --module-dir=som)"

echo "$checks checks, $failures failures"
[ "$failures" -eq 0 ]
