// Johab facts for the fused converters' lists of plain characters: the
// syllables' codes, the lone jamo with their compatibility jamo, the
// user-defined area's trail bytes.
#ifndef JOHAB_CHARACTERS_H
#define JOHAB_CHARACTERS_H

#include <cstdint>
#include <utility>
#include <vector>

#include "encodings/JOHAP92.h"
#include "tests/support/johab_syllable.h"

namespace fused_check {

using johab_codes::is_user_defined_trail;

inline uint16_t syllable_code(unsigned s) { return johab_codes::syllable_number(s); }

inline bool is_syllable(uint32_t u) { return u >= 0xAC00 && u <= 0xD7A3; }

// Combination codes of the lone jamo, with their compatibility jamo.
inline std::vector<std::pair<uint16_t, uint16_t>> lone_jamo() {
    std::vector<std::pair<uint16_t, uint16_t>> result;
    for (uint32_t code = 0x8000; code <= 0xD3FF; ++code) {
        const uint32_t u = johap92::combination_to_ucs4(code);
        if (u != 0 && !is_syllable(u))
            result.emplace_back(static_cast<uint16_t>(code), static_cast<uint16_t>(u));
    }
    return result;
}

}  // namespace fused_check

#endif
