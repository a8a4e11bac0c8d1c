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

#include "../../generic_iconv/generic_iconv.h"
#include "../fused_isa.h"

extern "C" {

// One character at a time, on any processor: the reference of the others.
void johap92_ucs2be_fused_convert_scalar(conv_state *st, call_buffers *io);

#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_SSSE3
// 32-byte windows in 16-byte vectors. Needs SSSE3 and POPCNT.
void johap92_ucs2be_fused_convert_ssse3(conv_state *st, call_buffers *io);
#endif

#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX2
// 32-byte windows in 32-byte vectors, table characters by gathers. Needs
// AVX2 and POPCNT.
void johap92_ucs2be_fused_convert_avx2(conv_state *st, call_buffers *io);
#endif

#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX512
// The AVX2 width's windows with the syllable fields looked up by word
// permutations and output gathered by compression. Needs AVX2, AVX-512 F,
// BW, VL and VBMI2, BMI1, BMI2 and POPCNT.
void johap92_ucs2be_fused_convert_avx512(conv_state *st, call_buffers *io);
#endif

// Whether this processor runs the width (ICV_FUSED_ISA_...).
bool johap92_ucs2be_fused_cpu_runs(int isa);

// The widest width that both this processor and the build allow.
fused_convert_fn_t johap92_ucs2be_fused_for_this_cpu(void);

}  // extern "C"

#endif
