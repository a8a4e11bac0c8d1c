// Text for the fused converters' tests: every kind of character, and the
// things the character step must see, in random pieces from a seed.
#ifndef FUSED_TEXT_H
#define FUSED_TEXT_H

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "encodings/JOHAP92.h"
#include "encodings/JOHAP92_table.h"
#include "piece_text.h"
#include "tests/support/pair_sessions.h"
#include "tests/support/johab_syllable.h"

namespace fused_check {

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

inline bool is_user_defined_trail(unsigned t) {
    return (t >= 0x31 && t <= 0x7E) || (t >= 0x91 && t <= 0xFE);
}

// The Johab pieces of piece_text.h: every kind of character, and the things
// the character step must see (illegal and incomplete codes, NUL, escapes).
struct johab_pieces {
    static constexpr unsigned kKinds = 17;
    static constexpr unsigned kFirstProse = 14;
    static constexpr const char *kEscapes[] = {"IL--4A", "NI--c3", "IL--",  "NI-",
                                               "IL--Z1", "IL--FF", "NI--00"};
    std::span<const char *const> escapes = kEscapes;
    std::vector<std::pair<uint16_t, uint16_t>> jamo = lone_jamo();

    void ascii(bytes &b, unsigned char c) const { b.push_back(c); }
    void syllable(bytes &b, unsigned s) const { put_be16(b, syllable_code(s)); }
    void word_end(random_source &, bytes &b) const { b.push_back(' '); }

    void own_kind(random_source &rng, bytes &b, unsigned kind) const {
        switch (kind) {
        case 5:
            put_be16(b, jamo[rng.below(jamo.size())].first);
            break;
        case 6:
            put_be16(b, static_cast<uint16_t>(njh2utf_tbl[rng.below(NJH2UTF_TBL_LEN)].johab));
            break;
        case 7: {  // user-defined area, sometimes with a trail byte it lacks
            const unsigned t = static_cast<unsigned>(rng.below(256));
            if (rng.chance(70) && !is_user_defined_trail(t)) break;
            b.push_back(0xD8);
            b.push_back(static_cast<unsigned char>(t));
            break;
        }
        case 8: {  // any two bytes with the high bit set in the first
            b.push_back(static_cast<unsigned char>(0x80 + rng.below(0x80)));
            b.push_back(static_cast<unsigned char>(rng.below(256)));
            break;
        }
        case 9: {  // a lead byte of the table with any trail byte
            b.push_back(static_cast<unsigned char>(0xD9 + rng.below(0x21)));
            b.push_back(static_cast<unsigned char>(rng.below(256)));
            break;
        }
        case 12:
            b.push_back(static_cast<unsigned char>(0x80 + rng.below(0x80)));
            break;  // lone lead
        case 13: {  // a stray lead byte before a run of ASCII long enough for the vectors
            b.push_back(static_cast<unsigned char>(0x80 + rng.below(0x80)));
            const size_t n = 1 + rng.below(48);
            for (size_t k = 0; k < n; ++k)
                b.push_back(static_cast<unsigned char>(0x20 + rng.below(0x5F)));
            break;
        }
        }
    }
};

inline bytes generated_text(uint64_t seed, size_t pieces) {
    static const johab_pieces johab;
    return piece_text(seed, pieces, johab);
}

}  // namespace fused_check

#endif
