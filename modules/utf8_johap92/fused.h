// The fused converter of the pair UTF-8 -> JOHAP92, which _icv_open
// installs in every handle.
//
// Contract of every width: it converts the longest prefix of characters that
// need no policy (ASCII, Hangul syllables, the user-defined area and the
// characters of the reverse table) and stops before the first other one (an
// ill-formed or cut-short sequence, a byte-order mark, a character Johab
// lacks, any character beyond U+FFFF), before a character whose output does
// not fit, and before a NUL of a one-shot conversion. The caller's four
// values end exactly as the same characters converted one character step at
// a time would leave them.
#ifndef UTF8_JOHAP92_FUSED_H
#define UTF8_JOHAP92_FUSED_H

#include "../fused_widths.h"

// The widths: scalar, on any processor, one character at a time; avx2
// (AVX2, POPCNT), windows of 32 bytes of UTF-8 checked and decoded at once
// into UCS-2 units, which the pair's own lanes turn into Johab sixteen at a
// time, and runs of ASCII copied whole.
ICV_FUSED_DECLARE(utf8_johap92)

#endif
