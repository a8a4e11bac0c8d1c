// Deterministic Johab text of the project's own, for every test that needs
// Johab text: ASCII, Hangul syllables, lone jamo, symbols, Hanja and the
// user-defined area, optionally with illegal and stray bytes, NULs, hex
// escapes, and runs long enough for the fused converters' widest vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace icvtest {

using bytes = std::vector<unsigned char>;

struct text_mix {
    // Illegal codes: codes of no character, a bad trail byte after D8, any
    // two bytes after a lead byte, a lead byte alone or before ASCII.
    bool illegal = false;
    bool nul = false;      // NUL bytes between characters
    bool escapes = false;  // "IL--XX" and "NI--XX", whole, broken and cut short
    bool lone_lead_at_end = false;
    // Runs of ASCII, Hangul and table characters, some past the widest vector.
    bool runs = false;
    // The table's codes to draw its characters from (the fused converters'
    // tests give the whole table); without them, symbol rows 1 and 4 and the Hanja.
    std::span<const uint16_t> table = {};
};

// `characters` characters (an escape, a word or a run counts as one) from the seed.
bytes johab_text(uint32_t seed, size_t characters, const text_mix &mix);

}  // namespace icvtest
