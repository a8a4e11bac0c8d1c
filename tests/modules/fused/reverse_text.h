// UCS-2BE text for the tests of the UCS-2BE -> JOHAP92 fused converter, in
// random pieces from a seed (piece_text.h).
#ifndef REVERSE_TEXT_H
#define REVERSE_TEXT_H

#include <cstdint>
#include <span>
#include <vector>

#include "piece_text.h"
#include "tests/support/pair_sessions.h"

namespace reverse_check {

// The UCS-2 pieces: plain runs of every kind (ASCII, Hangul, prose, the
// table's characters, the user-defined area) and the units the character
// step must see (byte-order marks either way round, surrogates,
// non-characters, characters Johab lacks, NUL, escapes, an odd byte that
// shifts every later unit). `table` holds the values the reverse table
// converts.
struct ucs2_pieces {
    static constexpr unsigned kKinds = 16;
    static constexpr unsigned kFirstProse = 13;
    static constexpr const char *kEscapes[] = {"IL--4A", "NI--c3", "IL--",   "NI-",
                                               "IL--Z1", "IL--FF", "NI--00", "NI--ACDF"};
    std::span<const char *const> escapes = kEscapes;
    const std::vector<uint16_t> &table;

    void ascii(bytes &b, unsigned char c) const { put_be16(b, c); }
    void syllable(bytes &b, unsigned s) const { put_be16(b, static_cast<uint16_t>(0xAC00 + s)); }
    void word_end(random_source &rng, bytes &b) const {
        put_be16(b, rng.chance(10) ? table[rng.below(table.size())] : ' ');
    }

    void own_kind(random_source &rng, bytes &b, unsigned kind) const {
        switch (kind) {
        case 5:
        case 6: {  // the table's characters
            const size_t n = 1 + rng.below(rng.chance(20) ? 40 : 3);
            for (size_t k = 0; k < n; ++k) put_be16(b, table[rng.below(table.size())]);
            break;
        }
        case 7:  // the user-defined area and just past it
            put_be16(b, static_cast<uint16_t>(0xF700 + rng.below(0xC4)));
            break;
        case 8: {  // what needs the character step
            static const uint16_t awkward[] = {0xFEFF, 0xFFFE, 0xFFFF, 0xD800, 0xDBFF, 0xDC00,
                                               0xDFFF, 0x0080, 0x20AC, 0x00AE, 0xD7A4, 0xABFF,
                                               0xF6FF, 0xF7BC, 0x318F, 0xFFFD};
            put_be16(b, awkward[rng.below(sizeof awkward / sizeof awkward[0])]);
            break;
        }
        case 9:
            put_be16(b, static_cast<uint16_t>(rng.next()));
            break;  // any unit
        case 12:
            b.push_back(static_cast<unsigned char>(rng.next()));
            break;  // odd byte
        }
    }
};

inline bytes generated_text(uint64_t seed, size_t pieces, const std::vector<uint16_t> &table) {
    return piece_text(seed, pieces, ucs2_pieces{.table = table});
}

}  // namespace reverse_check

#endif
