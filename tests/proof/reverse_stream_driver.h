// Drives a handle of UCS-2BE@JOHAP92 the way a streaming host does, as
// convert_stream does for Johab input: half a code unit at the end of a
// piece is handed again with the next piece, an illegal unit that stops a
// call is skipped whole (two bytes), and a reset with output ends the run.
#ifndef PROOF_REVERSE_STREAM_DRIVER_H
#define PROOF_REVERSE_STREAM_DRIVER_H

#include "stream_driver.h"

namespace proof {

// Converts the UCS-2BE input on a freshly reset handle, cut at the given
// positions (ascending, inside the input, odd ones too). Throws
// std::logic_error when a call breaks the rules of the interface.
stream_outcome convert_ucs2_stream(const module_entries &m, void *cd, const bytes &input,
                                   const std::vector<size_t> &cuts, room_source &room);

// The same in one piece with ample room.
stream_outcome convert_ucs2_whole(const module_entries &m, void *cd, const bytes &input);

}  // namespace proof

#endif
