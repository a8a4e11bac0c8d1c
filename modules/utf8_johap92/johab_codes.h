// The Johab code of a UCS-2 value from U+0080 up, as this pair's widths
// compute it: the UCS-2BE -> JOHAP92 pair's (Hangul syllables and the
// user-defined area by arithmetic, the rest from the encodings layer's
// direct index, the same canonical codes as the reverse table).
//
// Internal linkage throughout: each instruction set's file compiles its own copy.
#ifndef UTF8_JOHAP92_JOHAB_CODES_H
#define UTF8_JOHAP92_JOHAB_CODES_H

#include <stdint.h>

#include "../../encodings/JOHAP92.h"
#include "../../encodings/UTF-8.h"
#include "../ucs2be_johap92/fused_scalar.h"

namespace utf8_johap92_fused {
namespace {

using johap92::SYLLABLE_COUNT;
using johap92::USER_DEFINED_COUNT;

// ---- every two-byte character ---------------------------------------------------------

// Johab code of a UCS-2 value from U+0080 up, or 0 when the character step
// must see it (a byte-order mark, a character Johab lacks): the UCS-2BE ->
// JOHAP92 pair's.
inline uint16_t two_byte_code(uint16_t u) {
    return u == utf8::BOM ? 0 : ucs2be_johap92_fused::two_byte_code(u);
}

}  // namespace
}  // namespace utf8_johap92_fused

#endif
