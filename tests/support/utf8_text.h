// UTF-8 text for the tests of the UTF-8 modules, made from the text of
// ucs2_text.h or johab text turned into code points: each character written
// as UTF-8 by a plain encoder of the tests' own, with what UCS-2 calls
// illegal turned into ill-formed UTF-8, an odd final byte into a sequence
// cut short, and, when asked, characters beyond U+FFFF between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/random_source.h"

namespace icvtest {

using bytes = std::vector<unsigned char>;

// The UTF-8 form of a scalar value.
inline void put_utf8(bytes &out, uint32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<unsigned char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<unsigned char>(0xC0 | u >> 6));
        out.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<unsigned char>(0xE0 | u >> 12));
        out.push_back(static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<unsigned char>(0xF0 | u >> 18));
        out.push_back(static_cast<unsigned char>(0x80 | (u >> 12 & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
    }
}

inline bytes utf8_of(const std::vector<uint32_t> &code_points) {
    bytes out;
    for (uint32_t u : code_points) put_utf8(out, u);
    return out;
}

// Ill-formed sequences of each kind: a lone continuation byte, an overlong
// form, a surrogate, a value past U+10FFFF, a byte no sequence starts with,
// sequences that a newline or a letter cuts short.
inline void put_ill_formed(bytes &out, random_source &rng) {
    static const bytes kIllFormed[] = {
        {0x80},       {0xBF},       {0xC0, 0xAF}, {0xE0, 0x80, 0xAF}, {0xED, 0xA0, 0x80},
        {0xF4, 0x90}, {0xF5},       {0xFF},       {0xE1, 0x80, 0x0A}, {0xF0, 0x9F, 0x98, 0x41},
        {0xC3, 0x41}, {0xEA, 0xB0}, {0xFE, 0xFE}};
    const bytes &b = kIllFormed[rng.below(std::size(kIllFormed))];
    out.insert(out.end(), b.begin(), b.end());
}

// The UCS-2BE text as UTF-8: surrogates, U+FFFE and U+FFFF become
// ill-formed sequences, an odd final byte a sequence cut short by the end,
// and with beyond_bmp about one character in thirty is an emoji or another
// character past U+FFFF.
inline bytes utf8_from_ucs2(const bytes &ucs2, uint32_t seed, bool beyond_bmp) {
    random_source rng(seed);
    bytes out;
    size_t k = 0;
    for (; k + 1 < ucs2.size(); k += 2) {
        const uint32_t unit = uint32_t{ucs2[k]} << 8 | ucs2[k + 1];
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit >= 0xFFFE)
            put_ill_formed(out, rng);
        else
            put_utf8(out, unit);
        if (beyond_bmp && rng.chance(3))
            put_utf8(out, rng.chance(70) ? 0x1F600 + uint32_t(rng.below(80))
                                         : 0x10000 + uint32_t(rng.below(0x100000)));
    }
    if (k < ucs2.size()) out.insert(out.end(), {0xE1, 0x80});
    return out;
}

}  // namespace icvtest
