// The stream driver's record of UCS-2BE@JOHAP92: half a code unit at the end
// of a piece is handed again with the next piece, an illegal unit that stops
// a call is stepped over whole (two bytes), and the calls count two for each
// character Johab lacks.
#ifndef PROOF_REVERSE_STREAM_DRIVER_H
#define PROOF_REVERSE_STREAM_DRIVER_H

#include "stream_driver.h"

namespace proof {

extern const stream_direction ucs2_to_johab;

}  // namespace proof

#endif
