// The sessions of handle_session.h for JOHAP92@UCS-2BE: what sets its
// direction apart.
#ifndef FUSED_SESSION_H
#define FUSED_SESSION_H

#include "handle_session.h"

namespace fused_check {

using namespace session_check;

// A Johab byte turns into up to two bytes of UCS-2 (ASCII), whose state is
// the writer's; every call has the slack behind its room.
inline constexpr direction johab_to_ucs2{.flag_words = FLAG_WORDS,
                                         .output_per_input_byte = 2,
                                         .some_calls_without_slack = false,
                                         .ucs2_is_source = false};

}  // namespace fused_check

#endif
