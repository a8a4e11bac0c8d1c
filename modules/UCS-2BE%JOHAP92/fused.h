// The fused converter of the pair UCS-2BE -> JOHAP92, which _icv_open
// installs in every handle.
#ifndef UCS2BE_JOHAP92_FUSED_H
#define UCS2BE_JOHAP92_FUSED_H

#include "../../generic_iconv/generic_iconv.h"
#include "../fused_isa.h"

extern "C" {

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
// One entry per width that the build holds (up to its cap); each needs the
// instruction set it is named after. Default visibility only so that test
// builds can export them; the module's export map keeps them local.
ICV_EXPORT void ucs2be_johap92_fused_scalar(conv_state *st, call_buffers *io);
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_SSSE3
ICV_EXPORT void ucs2be_johap92_fused_ssse3(conv_state *st, call_buffers *io);
#endif
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX2
ICV_EXPORT void ucs2be_johap92_fused_avx2(conv_state *st, call_buffers *io);
#endif

// The widest of them that both this processor and the build's cap allow.
ICV_EXPORT fused_convert_fn_t ucs2be_johap92_fused_for_this_cpu(void);

}  // extern "C"

#endif
