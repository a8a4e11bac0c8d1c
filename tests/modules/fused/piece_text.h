// Text for the fused converters' tests in random pieces from a seed, in the
// source encoding of either direction. The pieces common to both are runs of
// ASCII and of Hangul, control characters, escapes whole or broken off, and
// prose; the encoding adds its own kinds, numbered 5 to 9 and from 12 on:
//
//   struct pieces {
//       static constexpr unsigned kKinds;      // kinds past its own are prose
//       static constexpr unsigned kFirstProse;
//       std::span<const char *const> escapes;  // the escapes to draw from
//       void ascii(bytes &, unsigned char) const;
//       void syllable(bytes &, unsigned s) const;  // U+AC00 + s
//       void own_kind(random_source &, bytes &, unsigned kind) const;
//       void word_end(random_source &, bytes &) const;
//   };
#ifndef PIECE_TEXT_H
#define PIECE_TEXT_H

#include <cstddef>
#include <cstdint>

#include "tests/support/handle_session.h"

namespace session_check {

// A 16-bit value as two bytes, high first: a UCS-2BE unit or a two-byte Johab code.
inline void put_be16(bytes &b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

template <class Pieces>
bytes piece_text(uint64_t seed, size_t pieces, const Pieces &p) {
    random_source rng(seed);
    bytes b;
    for (size_t n = 0; n < pieces; ++n) {
        const unsigned kind = static_cast<unsigned>(rng.below(Pieces::kKinds));
        switch (kind) {
        case 0:
        case 1: {  // ASCII
            const size_t count = 1 + rng.below(rng.chance(20) ? 80 : 6);
            for (size_t k = 0; k < count; ++k)
                p.ascii(b, static_cast<unsigned char>(0x20 + rng.below(0x5F)));
            break;
        }
        case 2:
        case 3:
        case 4: {  // Hangul
            const size_t count = 1 + rng.below(rng.chance(20) ? 60 : 4);
            for (size_t k = 0; k < count; ++k)
                p.syllable(b, static_cast<unsigned>(rng.below(11172)));
            break;
        }
        case 10:
            p.ascii(b, rng.chance(50) ? 0x00 : static_cast<unsigned char>(rng.below(0x20)));
            break;
        case 11:  // an escape, whole or broken off
            for (const char *e = p.escapes[rng.below(p.escapes.size())]; *e; ++e)
                p.ascii(b, static_cast<unsigned char>(*e));
            break;
        default:
            if (kind < Pieces::kFirstProse) {
                p.own_kind(rng, b, kind);
            } else {  // prose: a word and a space
                const size_t count = 1 + rng.below(4);
                for (size_t k = 0; k < count; ++k)
                    p.syllable(b, static_cast<unsigned>(rng.below(11172)));
                p.word_end(rng, b);
            }
        }
    }
    return b;
}

}  // namespace session_check

#endif
