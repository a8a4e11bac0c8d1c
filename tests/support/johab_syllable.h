// Johab codes of Hangul syllables and jamo from their Unicode indices, for
// the tests, fuzzers and benchmarks that make Johab text.
#pragma once

#include <cstdint>

namespace johab_codes {

// Johab vowel field of each of the 21 vowels in Unicode order.
constexpr uint8_t kVowelField[21] = {3,  4,  5,  6,  7,  10, 11, 12, 13, 14, 15,
                                     18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
constexpr unsigned kSyllableCount = 11172;  // U+AC00 ... U+D7A3

// The code of the three fields as they stand (initial, medial, final).
constexpr uint16_t combination(unsigned initial, unsigned medial, unsigned final_field) {
    return static_cast<uint16_t>(0x8000u | initial << 10 | medial << 5 | final_field);
}

// A syllable from its Unicode indices (initial 0-18, vowel 0-20, final 0-27).
constexpr uint16_t syllable(unsigned initial, unsigned vowel, unsigned final_consonant) {
    const unsigned f = final_consonant <= 16 ? final_consonant + 1 : final_consonant + 2;
    return combination(initial + 2, kVowelField[vowel], f);
}

// Syllable number s (0 = U+AC00 ... 11171 = U+D7A3).
constexpr uint16_t syllable_number(unsigned s) { return syllable(s / 588, s % 588 / 28, s % 28); }

// Trail bytes of the user-defined area after its lead byte D8.
constexpr bool is_user_defined_trail(unsigned t) {
    return (t >= 0x31 && t <= 0x7E) || (t >= 0x91 && t <= 0xFE);
}

static_assert(syllable_number(0) == 0x8861 && syllable_number(kSyllableCount - 1) == 0xD3BD);

}  // namespace johab_codes
