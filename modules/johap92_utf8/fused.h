// The fused converter of the pair JOHAP92 -> UTF-8, which _icv_open
// installs in every handle as its fused_convert_fn.
//
// Contract of every width: it converts the longest prefix of characters that
// need no policy (ASCII, Hangul syllables and lone jamo, the user-defined
// area, the symbols and Hanja of the table) and stops before the first other
// one, before a character whose output does not fit, and before a NUL of a
// one-shot conversion. The caller's four values end exactly as the same
// characters converted one character step at a time would leave them.
#ifndef JOHAP92_UTF8_FUSED_H
#define JOHAP92_UTF8_FUSED_H

#include "../fused_widths.h"

// The widths: scalar, on any processor; avx2 (AVX2, POPCNT) and avx512 (the
// JOHAP92 -> UCS-2BE pair's AVX-512 flags), 32-byte windows of Johab
// written straight as UTF-8 by 256-bit lanes.
ICV_FUSED_DECLARE(johap92_utf8)

#endif
