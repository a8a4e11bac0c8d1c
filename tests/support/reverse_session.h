// The sessions of handle_session.h for UCS-2BE@JOHAP92: what sets its
// direction apart, and the reader's byte order state.
#ifndef REVERSE_SESSION_H
#define REVERSE_SESSION_H

#include <cstdint>
#include <string>

#include "handle_session.h"

namespace reverse_check {

using namespace session_check;

// A UCS-2 unit turns into no more bytes of Johab than it has (without
// transliteration), and the UCS-2 state is the reader's; half the calls get
// no slack behind their room.
inline constexpr direction ucs2_to_johab{.flag_words = FLAG_WORDS,
                                         .output_per_input_byte = 1,
                                         .some_calls_without_slack = true,
                                         .ucs2_is_source = true};

// The reader's byte order state.
inline std::string reader_state(const conv_state *st) { return ucs2_state(ucs2_to_johab, st); }

}  // namespace reverse_check

#endif
