// The fused converter of the pair JOHAP92 -> UCS-2BE, which _icv_open
// installs in every handle as its fused_convert_fn.
//
// Contract of every width: it converts the longest prefix of characters that
// need no policy (ASCII, Hangul syllables and lone jamo, the user-defined
// area, the symbols and Hanja of the table) and stops before the first other
// one, before a character whose output does not fit, and before a NUL of a
// one-shot conversion. The caller's four values and the encodings' private
// state end exactly as the same characters converted one character step at
// a time would leave them; it is only faster.
#ifndef JOHAP92_UCS2BE_FUSED_H
#define JOHAP92_UCS2BE_FUSED_H

#include "../fused_widths.h"

// The widths: scalar, one character at a time on any processor, the
// reference of the others; ssse3, 32-byte windows in 16-byte vectors (SSSE3,
// POPCNT); avx2, the same windows in 32-byte vectors, table characters by
// gathers (AVX2, POPCNT); avx512, the AVX2 windows with the syllable fields
// looked up by word permutations and output gathered by compression (AVX2,
// AVX-512 F, BW, VL and VBMI2, BMI1, BMI2, POPCNT).
ICV_FUSED_DECLARE(johap92_ucs2be)

#endif
