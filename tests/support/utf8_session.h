// The sessions of handle_session.h for the UTF-8 pairs (JOHAP92 -> UTF-8
// and UTF-8 -> JOHAP92): their flag words and their direction record, for
// the tests and the fuzz targets.
#ifndef UTF8_SESSION_H
#define UTF8_SESSION_H

#include "handle_session.h"
#include "reverse_session.h"

namespace utf8_check {

using namespace session_check;

// The flag words of the UCS-2BE -> JOHAP92 sessions: every policy of
// both kinds of character.
using reverse_check::FLAG_WORD_COUNT;
using reverse_check::FLAG_WORDS;

// Neither side keeps private state; up to three bytes of output per input
// byte hold a plain text's; half the calls get no slack behind their room.
// source_is_utf8 only names the side in the handle's state.
constexpr direction utf8_direction(bool source_is_utf8) {
    return {.flag_words = FLAG_WORDS,
            .output_per_input_byte = 3,
            .some_calls_without_slack = true,
            .ucs2_is_source = source_is_utf8};
}
inline constexpr direction johab_to_utf8 = utf8_direction(false);
inline constexpr direction utf8_to_johab = utf8_direction(true);

}  // namespace utf8_check

#endif
