// Deterministic UCS-2BE text of the project's own for the tests of
// UCS-2BE@JOHAP92: ASCII, Hangul syllables and jamo, symbols, Hanja, the
// user-defined area and characters Johab lacks, optionally with byte-order
// marks, illegal units, NULs, hex escapes and a final odd byte.
#ifndef PROOF_REVERSE_TEXT_H
#define PROOF_REVERSE_TEXT_H

#include <cstdint>

#include "loaded_module.h"

namespace proof {

struct ucs2_mix {
    bool byte_order_marks = false;  // FE FF between characters
    bool illegal = false;           // surrogates (lone and paired), FF FE, FF FF
    bool nul = false;               // 00 00 between characters
    bool escapes = false;           // "IL--XX" and "NI--XX", whole, broken and cut short
    bool odd_end = false;           // one byte more at the end
};

// About `characters` characters (an escape or a word counts as one).
bytes ucs2_text(uint32_t seed, size_t characters, const ucs2_mix &mix);

}  // namespace proof

#endif
