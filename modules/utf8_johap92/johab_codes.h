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
using johap92::SYLLABLE_COUNT;
using johap92::SYLLABLES_PER_INITIAL;
constexpr unsigned USER_DEFINED_COUNT = johap92::USER_DEFINED_LAST - johap92::USER_DEFINED_BASE + 1;

// ---- Hangul syllables -----------------------------------------------------------------

// The 5-bit fields of jamo indices: the initials from 2 on; the medials from
// 3 on with two unused values after indices 4, 10 and 16; the finals from 1
// on ("no final") with one unused value after index 16.
constexpr unsigned initial_field(unsigned I) { return I + 2; }
constexpr unsigned medial_field(unsigned M) { return M + 3 + 2 * ((M > 4) + (M > 10) + (M > 16)); }
constexpr unsigned final_field(unsigned F) { return F + 1 + (F > 16); }

constexpr bool fields_match_the_encoding() {
    for (unsigned I = 0; I < johap92::INITIAL_COUNT; ++I)
        if (johap92::INITIAL_INDEX[initial_field(I)] != I) return false;
    for (unsigned M = 0; M < johap92::MEDIAL_COUNT; ++M)
        if (johap92::MEDIAL_INDEX[medial_field(M)] != M) return false;
    for (unsigned F = 0; F < FINAL_COUNT; ++F)
        if (johap92::FINAL_INDEX[final_field(F)] != F) return false;
    return true;
}
static_assert(fields_match_the_encoding());

constexpr uint16_t code_of_fields(unsigned I, unsigned M, unsigned F) {
    return static_cast<uint16_t>(johap92::COMBINATION_BIT |
                                 initial_field(I) << johap92::INITIAL_SHIFT |
                                 medial_field(M) << johap92::MEDIAL_SHIFT | final_field(F));
}

// Johab code of syllable number s (U+AC00 + s).
constexpr uint16_t syllable_code(unsigned s) {
    return code_of_fields(s / SYLLABLES_PER_INITIAL, s % SYLLABLES_PER_INITIAL / FINAL_COUNT,
                          s % FINAL_COUNT);
}

// The same, with the divisions as the lanes do them: multiplications by
// rounded-up reciprocals in 16 bits (s / 588 = s * 14267 >> 23, r / 28 =
// r * 2341 >> 16).
constexpr unsigned SYLLABLE_INITIAL_RECIPROCAL = 14267, SYLLABLE_INITIAL_SHIFT = 23;
constexpr unsigned SYLLABLE_MEDIAL_RECIPROCAL = 2341;
constexpr uint16_t syllable_code_by_reciprocals(unsigned s) {
    const unsigned I = s * SYLLABLE_INITIAL_RECIPROCAL >> SYLLABLE_INITIAL_SHIFT;
    const unsigned r = s - I * SYLLABLES_PER_INITIAL;
    const unsigned M = r * SYLLABLE_MEDIAL_RECIPROCAL >> 16;
    return code_of_fields(I, M, r - M * FINAL_COUNT);
}

constexpr bool reciprocals_agree(unsigned first, unsigned last) {
    for (unsigned s = first; s <= last; ++s)
        if (syllable_code_by_reciprocals(s) != syllable_code(s)) return false;
    return true;
}
static_assert(reciprocals_agree(0, 5999));
static_assert(reciprocals_agree(6000, SYLLABLE_COUNT - 1));
static_assert(johap92::combination_to_ucs4(syllable_code(0)) == johap92::SYLLABLE_BASE);
static_assert(johap92::combination_to_ucs4(syllable_code(SYLLABLE_COUNT - 1)) ==
              johap92::SYLLABLE_LAST);

// ---- the user-defined area ------------------------------------------------------------

// Lead 0xD8 and the trail bytes of a table row in order: 0x31-0x7E, then
// 0x91-0xFE.
constexpr unsigned USER_DEFINED_FIRST_CODE = johap92::USER_DEFINED_LEAD << 8 | 0x31;
constexpr unsigned USER_DEFINED_LOW_RUN = 0x7E - 0x31 + 1;
constexpr unsigned USER_DEFINED_RUN_GAP = 0x91 - 0x7F;
constexpr uint16_t user_defined_code(unsigned d) {
    return static_cast<uint16_t>(USER_DEFINED_FIRST_CODE + d +
                                 (d >= USER_DEFINED_LOW_RUN ? USER_DEFINED_RUN_GAP : 0));
}
constexpr bool user_defined_trails_are_the_rows() {
    for (unsigned d = 0; d < USER_DEFINED_COUNT; ++d)
        if ((user_defined_code(d) >> 8) != johap92::USER_DEFINED_LEAD ||
            johap92::table_row_place(user_defined_code(d) & 0xFF) != d)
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
