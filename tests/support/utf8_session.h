// The sessions of handle_session.h for the UTF-8 pairs (JOHAP92 -> UTF-8
// and UTF-8 -> JOHAP92): their flag words and their direction record, for
// the tests and the fuzz targets.
#ifndef UTF8_SESSION_H
#define UTF8_SESSION_H

#include "handle_session.h"

namespace utf8_check {

using namespace session_check;

// Flag words whose behaviour differs somewhere in the engine.
constexpr uint32_t FLAG_WORDS[] = {
    0,
    ICV_ILLEGAL_DISCARD,
    ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_REPLACE_HEX,
    ICV_ILLEGAL_RESTORE_HEX,
    ICV_NON_ID_RESTORE_HEX,
    ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX | ICV_ILLEGAL_REPLACE_HEX,
    ICV_NON_ID_DISCARD,
    ICV_NON_ID_REPLACE_HEX,
    ICV_NON_ID_DISCARD | ICV_NON_ID_REPLACE_HEX | ICV_NON_ID_TRANSLITERATE,
    ICV_STR_SKIP_NUL,
    ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE,
    0xFFFFFFFFu,
};
constexpr size_t FLAG_WORD_COUNT = sizeof FLAG_WORDS / sizeof FLAG_WORDS[0];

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
