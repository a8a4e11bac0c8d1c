// The fused converter of the pair UCS-2BE -> JOHAP92, which _icv_open
// installs in every handle.
#ifndef UCS2BE_JOHAP92_FUSED_H
#define UCS2BE_JOHAP92_FUSED_H

#include "../fused_widths.h"

// Converts the longest prefix of characters that need no policy (ASCII,
// Hangul syllables, the user-defined area and the characters of the reverse
// table) and stops before the first other one (a byte-order mark, an
// illegal unit, an odd final byte, a character Johab lacks), before a
// character whose output does not fit, and before a NUL of a one-shot
// conversion. The caller's four values and the encodings' private state end
// exactly as the same characters converted one character step at a time
// would leave them. Handles whose reader is in a state this code does not
// handle are left alone.
//
// The widths: scalar, on any processor; ssse3 (SSSE3, POPCNT) and avx2
// (AVX2, POPCNT), 16 units a window.
ICV_FUSED_DECLARE(ucs2be_johap92)

#endif
