// The sessions of handle_session.h for UCS-2BE@JOHAP92: its flag words,
// what sets its direction apart, and UCS-2BE text for them.
#ifndef REVERSE_SESSION_H
#define REVERSE_SESSION_H

#include <cstdint>
#include <vector>

#include "handle_session.h"

namespace reverse_check {

using namespace session_check;

// Flag words whose behaviour differs somewhere in the engine.
constexpr uint32_t FLAG_WORDS[] = {
    0,
    ICV_ILLEGAL_DISCARD,
    ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_REPLACE_HEX,
    ICV_ILLEGAL_RESTORE_HEX,
    ICV_NON_ID_RESTORE_HEX,
    ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX | ICV_ILLEGAL_REPLACE_HEX,
    ICV_NON_ID_DISCARD,
    ICV_NON_ID_REPLACE_HEX,
    ICV_NON_ID_DISCARD | ICV_NON_ID_REPLACE_HEX | ICV_NON_ID_TRANSLITERATE,
    ICV_STR_SKIP_NUL,
    ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_DISCARD | ICV_ILLEGAL_REPLACE | ICV_ILLEGAL_REPLACE_HEX,
    0xFFFFFFFFu,
};
constexpr size_t FLAG_WORD_COUNT = sizeof FLAG_WORDS / sizeof FLAG_WORDS[0];

// A UCS-2 unit turns into no more bytes of Johab than it has (without
// transliteration), and the UCS-2 state is the reader's; half the calls get
// no slack behind their room.
inline constexpr direction ucs2_to_johab{.flag_words = FLAG_WORDS,
                                         .output_per_input_byte = 1,
                                         .some_calls_without_slack = true,
                                         .ucs2_is_source = true};

// The reader's byte order state.
inline std::string reader_state(const conv_state *st) { return ucs2_state(ucs2_to_johab, st); }

// ---- text -------------------------------------------------------------------------------

inline void put_unit(bytes &b, uint16_t u) {
    b.push_back(static_cast<unsigned char>(u >> 8));
    b.push_back(static_cast<unsigned char>(u));
}

// UCS-2BE text made of random pieces: plain runs of every kind (ASCII,
// Hangul, prose, the table's characters, the user-defined area) and the
// units the character step must see (byte-order marks either way round,
// surrogates, non-characters, characters Johab lacks, NUL, escapes, an odd
// byte that shifts every later unit). `table` holds the values the reverse
// table converts.
inline bytes generated_text(uint64_t seed, size_t pieces, const std::vector<uint16_t> &table) {
    random_source rng(seed);
    bytes b;
    for (size_t p = 0; p < pieces; ++p) {
        switch (rng.below(16)) {
        case 0:
        case 1: {  // ASCII
            const size_t n = 1 + rng.below(rng.chance(20) ? 80 : 6);
            for (size_t k = 0; k < n; ++k)
                put_unit(b, static_cast<uint16_t>(0x20 + rng.below(0x5F)));
            break;
        }
        case 2:
        case 3:
        case 4: {  // Hangul
            const size_t n = 1 + rng.below(rng.chance(20) ? 60 : 4);
            for (size_t k = 0; k < n; ++k)
                put_unit(b, static_cast<uint16_t>(0xAC00 + rng.below(11172)));
            break;
        }
        case 5:
        case 6: {  // the table's characters
            const size_t n = 1 + rng.below(rng.chance(20) ? 40 : 3);
            for (size_t k = 0; k < n; ++k) put_unit(b, table[rng.below(table.size())]);
            break;
        }
        case 7:  // the user-defined area and just past it
            put_unit(b, static_cast<uint16_t>(0xF700 + rng.below(0xC4)));
            break;
        case 8: {  // what needs the character step
            static const uint16_t awkward[] = {0xFEFF, 0xFFFE, 0xFFFF, 0xD800, 0xDBFF, 0xDC00,
                                               0xDFFF, 0x0080, 0x20AC, 0x00AE, 0xD7A4, 0xABFF,
                                               0xF6FF, 0xF7BC, 0x318F, 0xFFFD};
            put_unit(b, awkward[rng.below(sizeof awkward / sizeof awkward[0])]);
            break;
        }
        case 9:
            put_unit(b, static_cast<uint16_t>(rng.next()));
            break;  // any unit
        case 10:
            put_unit(b, static_cast<uint16_t>(rng.chance(50) ? 0 : rng.below(0x20)));
            break;
        case 11: {  // an escape, whole or broken off
            static const char *const escapes[] = {"IL--4A", "NI--c3", "IL--",   "NI-",
                                                  "IL--Z1", "IL--FF", "NI--00", "NI--ACDF"};
            for (const char *e = escapes[rng.below(8)]; *e; ++e)
                put_unit(b, static_cast<unsigned char>(*e));
            break;
        }
        case 12:
            b.push_back(static_cast<unsigned char>(rng.next()));
            break;  // odd byte
        default: {  // prose: a word and a space
            const size_t n = 1 + rng.below(4);
            for (size_t k = 0; k < n; ++k)
                put_unit(b, static_cast<uint16_t>(0xAC00 + rng.below(11172)));
            put_unit(b, rng.chance(10) ? table[rng.below(table.size())] : ' ');
            break;
        }
        }
    }
    return b;
}

}  // namespace reverse_check

#endif
