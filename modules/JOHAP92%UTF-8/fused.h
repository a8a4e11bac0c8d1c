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

#include "../../generic_iconv/generic_iconv.h"
#include "../fused_isa.h"

extern "C" {

// One character at a time (ASCII a run at a time), on any processor: the
// reference of the others.
void johap92_utf8_fused_convert_scalar(conv_state *st, call_buffers *io);

// The widest width that both this processor and the build allow.
fused_convert_fn_t johap92_utf8_fused_for_this_cpu(void);

}  // extern "C"

#endif
