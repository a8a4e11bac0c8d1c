// Deterministic UCS-2BE text of the project's own for the tests of
// UCS-2BE@JOHAP92: ASCII, Hangul syllables and jamo, symbols, Hanja, the
// user-defined area and characters Johab lacks, optionally with byte-order
// marks, illegal units, NULs, hex escapes and a final odd byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace icvtest {

using bytes = std::vector<unsigned char>;

struct ucs2_mix {
    bool byte_order_marks = false;  // FE FF between characters
    bool illegal = false;           // surrogates (lone and paired), FF FE, FF FF
    bool nul = false;               // 00 00 between characters
    bool escapes = false;           // "IL--XX" and "NI--XX", whole, broken and cut short
    bool odd_end = false;           // one byte more at the end
};

// About `characters` characters (an escape or a word counts as one).
bytes ucs2_text(uint32_t seed, size_t characters, const ucs2_mix &mix);

}  // namespace icvtest
