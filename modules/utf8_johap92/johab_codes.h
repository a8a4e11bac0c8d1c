// The Johab code of a UCS-2 value from U+0080 up, as this pair's widths
// compute it: Hangul syllables and the user-defined area by arithmetic, the
// rest from the encodings layer's direct index (the same canonical codes as
// the reverse table). The vector lanes repeat the syllable arithmetic of
// syllable_code_by_reciprocals, which is checked here against the plain
// division for every syllable.
//
// Internal linkage throughout: each instruction set's file compiles its own copy.
#ifndef UTF8_JOHAP92_JOHAB_CODES_H
#define UTF8_JOHAP92_JOHAB_CODES_H

#include <stdint.h>

#include "../../encodings/JOHAP92.h"
#include "../../encodings/JOHAP92_reverse_index.h"
#include "../../encodings/JOHAP92_table_index.h"
#include "../../encodings/UTF-8.h"

namespace utf8_johap92_fused {
namespace {

using johap92::FINAL_COUNT;
using johap92::syllable_code;
using johap92::SYLLABLE_COUNT;
using johap92::SYLLABLES_PER_INITIAL;
using johap92::user_defined_code;
using johap92::USER_DEFINED_COUNT;

// ---- Hangul syllables -----------------------------------------------------------------

// syllable_code with the divisions as the lanes do them: multiplications by
// rounded-up reciprocals in 16 bits (s / 588 = s * 14267 >> 23, r / 28 =
// r * 2341 >> 16).
constexpr unsigned SYLLABLE_INITIAL_RECIPROCAL = 14267, SYLLABLE_INITIAL_SHIFT = 23;
constexpr unsigned SYLLABLE_MEDIAL_RECIPROCAL = 2341;
constexpr uint16_t syllable_code_by_reciprocals(unsigned s) {
    const unsigned I = s * SYLLABLE_INITIAL_RECIPROCAL >> SYLLABLE_INITIAL_SHIFT;
    const unsigned r = s - I * SYLLABLES_PER_INITIAL;
    const unsigned M = r * SYLLABLE_MEDIAL_RECIPROCAL >> 16;
    return johap92::combination_code(I, M, r - M * FINAL_COUNT);
}

constexpr bool reciprocals_agree(unsigned first, unsigned last) {
    for (unsigned s = first; s <= last; ++s)
        if (syllable_code_by_reciprocals(s) != syllable_code(s)) return false;
    return true;
}
static_assert(reciprocals_agree(0, 5999));
static_assert(reciprocals_agree(6000, SYLLABLE_COUNT - 1));

// ---- the user-defined area ------------------------------------------------------------

// Its trail bytes are those of a row of the table's direct index, in order.
constexpr bool user_defined_trails_are_the_rows() {
    for (unsigned t = 0; t < 256; ++t)
        if (johap92::table_row_place(t) != (johap92::is_user_defined_trail(t)
                                                ? johap92::user_defined_index(t)
                                                : johap92::TABLE_ROW_NO_PLACE))
            return false;
    return true;
}
static_assert(user_defined_trails_are_the_rows());

// ---- every two-byte character ---------------------------------------------------------

// Johab code of a UCS-2 value from U+0080 up, or 0 when the character step
// must see it (a byte-order mark, a character Johab lacks).
inline uint16_t two_byte_code(uint16_t u) {
    const unsigned s = u - johap92::SYLLABLE_BASE;
    if (s < SYLLABLE_COUNT) return syllable_code(s);
    const unsigned d = u - johap92::USER_DEFINED_BASE;
    if (d < USER_DEFINED_COUNT) return user_defined_code(d);
    if (u == utf8::BOM) return 0;
    return johap92::reverse_indexed_code(u);
}

}  // namespace
}  // namespace utf8_johap92_fused

#endif
