// The sessions of handle_session.h for JOHAP92@UCS-2BE: its flag words and
// what sets its direction apart.
#ifndef FUSED_SESSION_H
#define FUSED_SESSION_H

#include "handle_session.h"

namespace fused_check {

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
    ICV_NON_ID_DISCARD | ICV_NON_ID_REPLACE_HEX | ICV_NON_ID_TRANSLITERATE,
    ICV_STR_SKIP_NUL,
    ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_DISCARD | ICV_ILLEGAL_REPLACE | ICV_ILLEGAL_REPLACE_HEX,
    0xFFFFFFFFu,
};
constexpr size_t FLAG_WORD_COUNT = sizeof FLAG_WORDS / sizeof FLAG_WORDS[0];

// A Johab byte turns into up to two bytes of UCS-2 (ASCII), whose state is
// the writer's; every call has the slack behind its room.
inline constexpr direction johab_to_ucs2{.flag_words = FLAG_WORDS,
                                         .output_per_input_byte = 2,
                                         .some_calls_without_slack = false,
                                         .ucs2_is_source = false};

}  // namespace fused_check

#endif
