// The stream driver's records of the UTF-8 pairs: JOHAP92@UTF-8 steps over
// what JOHAP92@UCS-2BE steps over; UTF-8@JOHAP92 lets only a sequence that
// could still be well-formed wait at the end of a piece and stops with
// EILSEQ only at an ill-formed one, stepping over one byte.
#ifndef PROOF_UTF8_STREAM_DRIVER_H
#define PROOF_UTF8_STREAM_DRIVER_H

#include "stream_driver.h"

namespace proof {

extern const stream_direction johab_to_utf8;
extern const stream_direction utf8_to_johab;

}  // namespace proof

#endif
