// Deterministic UCS-2BE text of the project's own, for every test that
// needs UCS-2 text: ASCII, Hangul syllables and jamo, symbols, Hanja, the
// user-defined area and characters Johab lacks, optionally with byte-order
// marks, illegal and arbitrary units, NULs, hex escapes, odd bytes that
// shift the units after them, a final odd byte, and runs long enough for the
// fused converters' widest vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace icvtest {

using bytes = std::vector<unsigned char>;

struct ucs2_mix {
    bool byte_order_marks = false;  // FE FF between characters
    bool illegal = false;           // surrogates (lone and paired), FF FE, FF FF, any unit
    bool nul = false;               // 00 00 between characters
    bool escapes = false;           // "IL--XX" and "NI--XX", whole, broken and cut short
    bool odd_end = false;           // one byte more at the end
    bool odd_bytes = false;         // single bytes between characters, shifting all after them
    // Runs of ASCII, Hangul and table characters, some past the widest vector.
    bool runs = false;
    // The values of the table to draw its characters from as well (the
    // fused converters' tests give the whole table).
    std::span<const uint16_t> table = {};
};

// `characters` characters (an escape, a word or a run counts as one).
bytes ucs2_text(uint32_t seed, size_t characters, const ucs2_mix &mix);

}  // namespace icvtest
