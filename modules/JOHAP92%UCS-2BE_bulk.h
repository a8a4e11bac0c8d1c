// The fused converter of the pair JOHAP92 -> UCS-2BE, which _icv_open
// installs in every handle as its bulk_convert_fn.
#ifndef JOHAP92_UCS2BE_BULK_H
#define JOHAP92_UCS2BE_BULK_H

#include "../generic_iconv/generic_iconv.h"

extern "C" {

// Converts the longest prefix of characters that need no policy (ASCII,
// Hangul syllables and lone jamo, the user-defined area, table characters)
// and stops before the first other one, before a character whose output does
// not fit, and before a NUL of a one-shot conversion. The caller's four
// values and the target's private state end exactly as the same characters
// converted one character step at a time would leave them.
void johap92_ucs2be_bulk_convert(conv_state *st, char **inbuf, size_t *inbytesleft,
                                 char **outbuf, size_t *outbytesleft);

// The same, taking ASCII and Hangul syllables 16 bytes at a time. Needs a
// processor with SSSE3 and POPCNT; elsewhere it is the converter above.
void johap92_ucs2be_bulk_convert_ssse3(conv_state *st, char **inbuf, size_t *inbytesleft,
                                       char **outbuf, size_t *outbytesleft);

// The same with 32-byte vectors. Needs AVX2 and POPCNT; elsewhere it is the
// portable converter.
void johap92_ucs2be_bulk_convert_avx2(conv_state *st, char **inbuf, size_t *inbytesleft,
                                      char **outbuf, size_t *outbytesleft);

// The fastest of them that this processor runs.
bulk_convert_fn_t johap92_ucs2be_bulk_for_this_cpu(void);

}  // extern "C"

#endif
