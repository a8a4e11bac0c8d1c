// The sessions of handle_session.h for each pair: the direction record that
// sets it apart (and, for UCS-2BE@JOHAP92, the reader's byte order state),
// for the tests and the fuzz targets, which reach the sessions of a pair
// through the pair's namespace below.
#ifndef PAIR_SESSIONS_H
#define PAIR_SESSIONS_H

#include <string>

#include "handle_session.h"

namespace session_check {

// JOHAP92@UCS-2BE: a Johab byte turns into up to two bytes of UCS-2
// (ASCII), whose state is the writer's; every call has the slack behind its room.
inline constexpr direction johab_to_ucs2{.flag_words = FLAG_WORDS,
                                         .output_per_input_byte = 2,
                                         .some_calls_without_slack = false,
                                         .ucs2_is_source = false};

// UCS-2BE@JOHAP92: a UCS-2 unit turns into no more bytes of Johab than it
// has (without transliteration), and the UCS-2 state is the reader's; half
// the calls get no slack behind their room.
inline constexpr direction ucs2_to_johab{.flag_words = FLAG_WORDS,
                                         .output_per_input_byte = 1,
                                         .some_calls_without_slack = true,
                                         .ucs2_is_source = true};
inline std::string reader_state(const conv_state *st) { return ucs2_state(ucs2_to_johab, st); }

// The UTF-8 pairs (JOHAP92 -> UTF-8 and UTF-8 -> JOHAP92): neither side
// keeps private state; up to three bytes of output per input byte hold a
// plain text's; half the calls get no slack behind their room.
// source_is_utf8 only names the side in the handle's state.
constexpr direction utf8_direction(bool source_is_utf8) {
    return {.flag_words = FLAG_WORDS,
            .output_per_input_byte = 3,
            .some_calls_without_slack = true,
            .ucs2_is_source = source_is_utf8};
}
inline constexpr direction johab_to_utf8 = utf8_direction(false);
inline constexpr direction utf8_to_johab = utf8_direction(true);

}  // namespace session_check

// JOHAP92@UCS-2BE, UCS-2BE@JOHAP92 and the UTF-8 pairs.
namespace fused_check {
using namespace session_check;
}
namespace reverse_check {
using namespace session_check;
}
namespace utf8_check {
using namespace session_check;
}

#endif
