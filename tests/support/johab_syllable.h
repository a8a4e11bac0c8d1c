// Johab codes of Hangul syllables and jamo from their Unicode indices, for
// the tests, fuzzers and benchmarks that make Johab text: the encoding's own
// arithmetic, under the names the generators use.
#pragma once

#include <cstdint>

#include "encodings/JOHAP92.h"

namespace johab_codes {

// Johab vowel field of each of the 21 vowels in Unicode order.
struct vowel_fields {
    uint8_t field[johap92::MEDIAL_COUNT];
    constexpr uint8_t operator[](unsigned vowel) const { return field[vowel]; }
};
constexpr vowel_fields make_vowel_fields() {
    vowel_fields t{};
    for (unsigned vowel = 0; vowel < johap92::MEDIAL_COUNT; ++vowel)
        t.field[vowel] = static_cast<uint8_t>(johap92::medial_field(vowel));
    return t;
}
constexpr vowel_fields kVowelField = make_vowel_fields();
constexpr unsigned kSyllableCount = johap92::SYLLABLE_COUNT;  // U+AC00 ... U+D7A3

// The code of the three fields as they stand (initial, medial, final).
constexpr uint16_t combination(unsigned initial, unsigned medial, unsigned final_field) {
    return static_cast<uint16_t>(johap92::COMBINATION_BIT | initial << johap92::INITIAL_SHIFT |
                                 medial << johap92::MEDIAL_SHIFT | final_field);
}

// A syllable from its Unicode indices (initial 0-18, vowel 0-20, final 0-27).
constexpr uint16_t syllable(unsigned initial, unsigned vowel, unsigned final_consonant) {
    return johap92::combination_code(initial, vowel, final_consonant);
}

// Syllable number s (0 = U+AC00 ... 11171 = U+D7A3).
constexpr uint16_t syllable_number(unsigned s) { return johap92::syllable_code(s); }

// Trail bytes of the user-defined area after its lead byte D8.
using johap92::is_user_defined_trail;

// The arithmetic against codes known from outside it.
static_assert(syllable_number(0) == 0x8861 && syllable_number(kSyllableCount - 1) == 0xD3BD);
static_assert(syllable(0, 1, 0) == 0x8881 && syllable(0, 0, 17) == 0x8873);
static_assert(kVowelField[5] == 10 && kVowelField[20] == 29);
static_assert(is_user_defined_trail(0x31) && is_user_defined_trail(0x7E) &&
              !is_user_defined_trail(0x7F) && !is_user_defined_trail(0x90) &&
              is_user_defined_trail(0x91) && is_user_defined_trail(0xFE) &&
              !is_user_defined_trail(0x30) && !is_user_defined_trail(0xFF));

}  // namespace johab_codes
