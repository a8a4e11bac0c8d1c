// Arithmetic of the Johab combination area (lead bytes 0x80-0xD3), of the
// Unicode syllable block and of the user-defined area, shared by the
// encoding's converters and the pairs' fused converters.
#ifndef JOHAP92_H
#define JOHAP92_H

#include <stdint.h>

#include "../generic_iconv/generic_iconv.h"

namespace johap92 {
// Internal linkage, as in the fused converters that inline these: each
// file compiles its own copy.
namespace {

// ---- the user-defined area ----------------------------------------------------------

// Lead byte 0xD8, mapped onto the private use area from U+F700 in the order
// of its trail bytes: the first run, then the second.
constexpr unsigned USER_DEFINED_LEAD = 0xD8;
constexpr uint32_t USER_DEFINED_BASE = 0xF700;
constexpr uint32_t USER_DEFINED_LAST = 0xF7BB;
constexpr unsigned USER_DEFINED_COUNT = USER_DEFINED_LAST - USER_DEFINED_BASE + 1;
constexpr unsigned USER_DEFINED_FIRST_RUN_FIRST = 0x31;
constexpr unsigned USER_DEFINED_FIRST_RUN_LAST = 0x7E;
constexpr unsigned USER_DEFINED_SECOND_RUN_FIRST = 0x91;
constexpr unsigned USER_DEFINED_SECOND_RUN_LAST = 0xFE;
constexpr unsigned USER_DEFINED_FIRST_RUN_LENGTH =
    USER_DEFINED_FIRST_RUN_LAST - USER_DEFINED_FIRST_RUN_FIRST + 1;
// The number of trail bytes between the runs, which index nothing.
constexpr unsigned USER_DEFINED_RUN_GAP =
    USER_DEFINED_SECOND_RUN_FIRST - USER_DEFINED_FIRST_RUN_LAST - 1;
constexpr unsigned USER_DEFINED_FIRST_CODE = USER_DEFINED_LEAD << 8 | USER_DEFINED_FIRST_RUN_FIRST;
constexpr unsigned USER_DEFINED_NO_INDEX = 0xFF;
static_assert(USER_DEFINED_FIRST_RUN_LENGTH + USER_DEFINED_SECOND_RUN_LAST -
                  USER_DEFINED_SECOND_RUN_FIRST + 1 ==
              USER_DEFINED_COUNT);

constexpr bool is_user_defined_trail(unsigned trail) {
    return (trail >= USER_DEFINED_FIRST_RUN_FIRST && trail <= USER_DEFINED_FIRST_RUN_LAST) ||
           (trail >= USER_DEFINED_SECOND_RUN_FIRST && trail <= USER_DEFINED_SECOND_RUN_LAST);
}

// Index of a trail byte in the area (its character is U+F700 + index), or
// USER_DEFINED_NO_INDEX.
constexpr unsigned user_defined_index(unsigned trail) {
    if (!is_user_defined_trail(trail)) return USER_DEFINED_NO_INDEX;
    return trail - USER_DEFINED_FIRST_RUN_FIRST -
           (trail >= USER_DEFINED_SECOND_RUN_FIRST ? USER_DEFINED_RUN_GAP : 0);
}

// Johab code of the user-defined character U+F700 + index, index < 188.
constexpr uint16_t user_defined_code(unsigned index) {
    return static_cast<uint16_t>(
        USER_DEFINED_FIRST_CODE + index +
        (index >= USER_DEFINED_FIRST_RUN_LENGTH ? USER_DEFINED_RUN_GAP : 0));
}

constexpr bool user_defined_codes_read_back() {
    for (unsigned index = 0; index < USER_DEFINED_COUNT; ++index) {
        const unsigned code = user_defined_code(index);
        if (code >> 8 != USER_DEFINED_LEAD || user_defined_index(code & 0xFF) != index)
            return false;
    }
    return user_defined_code(USER_DEFINED_COUNT - 1) ==
           (USER_DEFINED_LEAD << 8 | USER_DEFINED_SECOND_RUN_LAST);
}
static_assert(user_defined_codes_read_back());

// ---- the combination area ------------------------------------------------------------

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
    NO_JAMO, NO_JAMO, 0,       1,       2,       3,       4,       5,
    6,       7,       8,       9,       10,      11,      12,      13,
    14,      15,      16,      17,      18,      NO_JAMO, NO_JAMO, NO_JAMO,
    NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO, NO_JAMO};
constexpr uint8_t MEDIAL_INDEX[32] = {NO_JAMO, NO_JAMO, NO_JAMO, 0,  1,  2,  3,       4,
                                      NO_JAMO, NO_JAMO, 5,       6,  7,  8,  9,       10,
                                      NO_JAMO, NO_JAMO, 11,      12, 13, 14, 15,      16,
                                      NO_JAMO, NO_JAMO, 17,      18, 19, 20, NO_JAMO, NO_JAMO};
// 0 is "no final consonant" (field value 1).
constexpr uint8_t FINAL_INDEX[32] = {NO_JAMO, 0,  1,  2,  3,  4,  5,  6,       7,       8,      9,
                                     10,      11, 12, 13, 14, 15, 16, NO_JAMO, 17,      18,     19,
                                     20,      21, 22, 23, 24, 25, 26, 27,      NO_JAMO, NO_JAMO};

// Compatibility jamo of the 19 initial consonants and the 27 finals.
constexpr uint16_t INITIAL_JAMO[INITIAL_COUNT] = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr uint16_t FINAL_JAMO[FINAL_COUNT] = {
    0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
    0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145,
    0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr uint32_t FIRST_VOWEL_JAMO = 0x314F;

// The compatibility jamo of a combination code (0x8000-0xD3FF) whose
// fields are i, m, f: one jamo and the fill value in the two other fields;
// otherwise 0.
constexpr uint32_t lone_jamo_of_fields(unsigned i, unsigned m, unsigned f) {
    const unsigned I = INITIAL_INDEX[i], M = MEDIAL_INDEX[m], F = FINAL_INDEX[f];
    if (I != NO_JAMO && m == FILL_MEDIAL && f == FILL_FINAL) return INITIAL_JAMO[I];
    if (i == FILL_INITIAL && M != NO_JAMO && f == FILL_FINAL) return FIRST_VOWEL_JAMO + M;
    if (i == FILL_INITIAL && m == FILL_MEDIAL && F != NO_JAMO && F != 0) return FINAL_JAMO[F];
    return 0;
}
constexpr uint32_t lone_jamo_value(inc_t code) {
    return lone_jamo_of_fields((code >> INITIAL_SHIFT) & FIELD_MASK,
                               (code >> MEDIAL_SHIFT) & FIELD_MASK, code & FIELD_MASK);
}

// UCS-4 value of a combination code (0x8000-0xD3FF), or 0 when the code is
// neither a well-formed syllable nor one of the lone-jamo codes.
constexpr uint32_t combination_to_ucs4(inc_t code) {
    const unsigned i = (code >> INITIAL_SHIFT) & FIELD_MASK;
    const unsigned m = (code >> MEDIAL_SHIFT) & FIELD_MASK;
    const unsigned f = code & FIELD_MASK;
    const unsigned I = INITIAL_INDEX[i], M = MEDIAL_INDEX[m], F = FINAL_INDEX[f];
    if (I != NO_JAMO && M != NO_JAMO && F != NO_JAMO)
        return SYLLABLE_BASE + I * SYLLABLES_PER_INITIAL + M * FINAL_COUNT + F;
    return lone_jamo_of_fields(i, m, f);
}

// The field values of jamo indices, the inverse of the index tables: the
// initials from 2 on; the medials from 3 on with two unused values after
// indices 4, 10 and 16; the finals from 1 on ("no final") with one unused
// value after index 16.
constexpr unsigned FIRST_INITIAL_FIELD = 2, FIRST_MEDIAL_FIELD = 3, FIRST_FINAL_FIELD = 1;
constexpr unsigned MEDIAL_GAPS_AFTER[3] = {4, 10, 16};
constexpr unsigned MEDIAL_GAP = 2;
constexpr unsigned FINAL_GAP_AFTER = 16;  // one unused value
constexpr unsigned initial_field(unsigned I) { return I + FIRST_INITIAL_FIELD; }
constexpr unsigned medial_field(unsigned M) {
    return M + FIRST_MEDIAL_FIELD +
           MEDIAL_GAP * ((M > MEDIAL_GAPS_AFTER[0]) + (M > MEDIAL_GAPS_AFTER[1]) +
                         (M > MEDIAL_GAPS_AFTER[2]));
}
constexpr unsigned final_field(unsigned F) { return F + FIRST_FINAL_FIELD + (F > FINAL_GAP_AFTER); }

constexpr bool fields_invert_the_indices() {
    for (unsigned I = 0; I < INITIAL_COUNT; ++I)
        if (INITIAL_INDEX[initial_field(I)] != I) return false;
    for (unsigned M = 0; M < MEDIAL_COUNT; ++M)
        if (MEDIAL_INDEX[medial_field(M)] != M) return false;
    for (unsigned F = 0; F < FINAL_COUNT; ++F)
        if (FINAL_INDEX[final_field(F)] != F) return false;
    return true;
}
static_assert(fields_invert_the_indices());

constexpr uint16_t code_of_fields(unsigned i, unsigned m, unsigned f) {
    return static_cast<uint16_t>(COMBINATION_BIT | i << INITIAL_SHIFT | m << MEDIAL_SHIFT | f);
}

// The combination code of the jamo indices I, M, F of a syllable.
constexpr uint16_t combination_code(unsigned I, unsigned M, unsigned F) {
    return code_of_fields(initial_field(I), medial_field(M), final_field(F));
}

// Johab code of syllable number s (U+AC00 + s, s < 11172).
constexpr uint16_t syllable_code(unsigned s) {
    return combination_code(s / SYLLABLES_PER_INITIAL, s % SYLLABLES_PER_INITIAL / FINAL_COUNT,
                            s % FINAL_COUNT);
}

// The field values as tables by jamo index, and syllable_code with them:
// where a loop converts one character at a time, three loads take fewer
// instructions than the field arithmetic.
struct field_table {
    uint8_t value[32];
};
constexpr field_table make_field_table(unsigned count, unsigned (*field)(unsigned)) {
    field_table t{};
    for (unsigned index = 0; index < count; ++index)
        t.value[index] = static_cast<uint8_t>(field(index));
    return t;
}
constexpr field_table INITIAL_FIELD = make_field_table(INITIAL_COUNT, initial_field);
constexpr field_table MEDIAL_FIELD = make_field_table(MEDIAL_COUNT, medial_field);
constexpr field_table FINAL_FIELD = make_field_table(FINAL_COUNT, final_field);

constexpr uint16_t syllable_code_by_tables(unsigned s) {
    const unsigned I = s / SYLLABLES_PER_INITIAL, M = s % SYLLABLES_PER_INITIAL / FINAL_COUNT,
                   F = s % FINAL_COUNT;
    return code_of_fields(INITIAL_FIELD.value[I], MEDIAL_FIELD.value[M], FINAL_FIELD.value[F]);
}

// The encoding reads every syllable's code back as that syllable, by both.
constexpr bool syllables_read_back(unsigned first, unsigned last) {
    for (unsigned s = first; s <= last; ++s)
        if (combination_to_ucs4(syllable_code(s)) != SYLLABLE_BASE + s ||
            syllable_code_by_tables(s) != syllable_code(s))
            return false;
    return true;
}
// Split so that no single evaluation exceeds a compiler's step limit.
static_assert(syllables_read_back(0, 5999));
static_assert(syllables_read_back(6000, SYLLABLE_COUNT - 1));

}  // namespace
}  // namespace johap92

#endif
