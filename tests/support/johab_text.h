// Deterministic Johab text of the project's own, for the streaming, thread
// and allocation tests: ASCII, Hangul syllables, lone jamo, symbols, Hanja and the
// user-defined area, optionally with illegal bytes, NULs and hex escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace icvtest {

using bytes = std::vector<unsigned char>;

struct text_mix {
    bool illegal = false;  // illegal codes and a bad trail byte after D8
    bool nul = false;      // NUL bytes between characters
    bool escapes = false;  // "IL--XX" and "NI--XX", whole, broken and cut short
    bool lone_lead_at_end = false;
};

// About `characters` characters (an escape counts as one) from the seed.
bytes johab_text(uint32_t seed, size_t characters, const text_mix &mix);

}  // namespace icvtest
