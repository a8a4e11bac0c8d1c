// Arithmetic of the Johab combination area (lead bytes 0x80-0xD3) and of the
// Unicode syllable block, shared by the encoding's converters and the pairs'
// fused converters.
#ifndef JOHAP92_H
#define JOHAP92_H

#include <stdint.h>

#include "../generic_iconv/generic_iconv.h"

namespace johap92 {

// The user-defined area: lead byte 0xD8, mapped onto the private use area.
constexpr unsigned USER_DEFINED_LEAD = 0xD8;
constexpr uint32_t USER_DEFINED_BASE = 0xF700;
constexpr uint32_t USER_DEFINED_LAST = 0xF7BB;

// A combination code is bit 15 and three 5-bit fields: initial, medial, final.
constexpr inc_t COMBINATION_BIT = 0x8000;
constexpr inc_t LAST_COMBINATION_CODE = 0xD3FE;
constexpr unsigned INITIAL_SHIFT = 10;
constexpr unsigned MEDIAL_SHIFT = 5;
constexpr unsigned FIELD_MASK = 31;

// Unicode syllables: SYLLABLE_BASE + (initial * MEDIAL_COUNT + medial) * FINAL_COUNT
// + final, by the indices below; final index 0 is "no final consonant".
constexpr uint32_t SYLLABLE_BASE = 0xAC00;
constexpr uint32_t SYLLABLE_LAST = 0xD7A3;
constexpr unsigned INITIAL_COUNT = 19;
constexpr unsigned MEDIAL_COUNT = 21;
constexpr unsigned FINAL_COUNT = 28;
constexpr unsigned SYLLABLES_PER_INITIAL = MEDIAL_COUNT * FINAL_COUNT;
constexpr unsigned SYLLABLE_COUNT = INITIAL_COUNT * SYLLABLES_PER_INITIAL;
static_assert(SYLLABLE_BASE + SYLLABLE_COUNT - 1 == SYLLABLE_LAST);

constexpr uint8_t NO_JAMO = 0xFF;
constexpr unsigned FILL_INITIAL = 1;
constexpr unsigned FILL_MEDIAL = 2;
constexpr unsigned FILL_FINAL = 1;

// Index of each 5-bit field value in the Unicode syllable formula.
constexpr uint8_t INITIAL_INDEX[32] = {
    NO_JAMO, NO_JAMO, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
    14,      15,      16, 17, 18, NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO,
    NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO};
constexpr uint8_t MEDIAL_INDEX[32] = {
    NO_JAMO, NO_JAMO, NO_JAMO, 0,  1,  2,  3,  4,  NO_JAMO, NO_JAMO, 5,  6,  7,  8,  9,  10,
    NO_JAMO, NO_JAMO, 11,      12, 13, 14, 15, 16, NO_JAMO, NO_JAMO, 17, 18, 19, 20, NO_JAMO,
    NO_JAMO};
// 0 is "no final consonant" (field value 1).
constexpr uint8_t FINAL_INDEX[32] = {
    NO_JAMO, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
    15,      16, NO_JAMO, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, NO_JAMO, NO_JAMO};

// Compatibility jamo of the 19 initial consonants and the 27 finals.
constexpr uint16_t INITIAL_JAMO[INITIAL_COUNT] = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr uint16_t FINAL_JAMO[FINAL_COUNT] = {
    0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
    0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145,
    0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr uint32_t FIRST_VOWEL_JAMO = 0x314F;

// UCS-4 value of a combination code (0x8000-0xD3FF), or 0 when the code is
// neither a well-formed syllable nor one of the lone-jamo codes.
constexpr uint32_t combination_to_ucs4(inc_t code) {
    const unsigned i = (code >> INITIAL_SHIFT) & FIELD_MASK;
    const unsigned m = (code >> MEDIAL_SHIFT) & FIELD_MASK;
    const unsigned f = code & FIELD_MASK;
    const unsigned I = INITIAL_INDEX[i], M = MEDIAL_INDEX[m], F = FINAL_INDEX[f];
    if (I != NO_JAMO && M != NO_JAMO && F != NO_JAMO)
        return SYLLABLE_BASE + I * SYLLABLES_PER_INITIAL + M * FINAL_COUNT + F;
    if (I != NO_JAMO && m == FILL_MEDIAL && f == FILL_FINAL) return INITIAL_JAMO[I];
    if (i == FILL_INITIAL && M != NO_JAMO && f == FILL_FINAL) return FIRST_VOWEL_JAMO + M;
    if (i == FILL_INITIAL && m == FILL_MEDIAL && F != NO_JAMO && F != 0) return FINAL_JAMO[F];
    return 0;
}

}  // namespace johap92

#endif
