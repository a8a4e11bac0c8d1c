// Hex escapes for the text generators of both directions: "IL--XX" or
// "NI--XX", whole, with four digits, or damaged (cut short, a digit that is
// none, a lower-case prefix letter).
#pragma once

#include <string>

#include "tests/support/random_source.h"

namespace icvtest {

// "NI--" one time in `ni_one_in`, "IL--" the others.
inline std::string escape_text(random_source &rng, unsigned ni_one_in) {
    static const char kDigits[] = "0123456789ABCDEFabcdef";
    std::string e = rng.below(ni_one_in) ? "IL--" : "NI--";
    e += kDigits[rng.below(22)];
    e += kDigits[rng.below(22)];
    switch (rng.below(6)) {
    case 0:
        e.resize(1 + rng.below(5));
        break;  // cut short
    case 1:
        e[4 + rng.below(2)] = 'G';
        break;  // not a digit
    case 2:
        e[rng.below(2)] |= 0x20;
        break;  // a lower-case prefix letter
    case 3:
        e += kDigits[rng.below(22)];
        e += kDigits[rng.below(22)];
        break;  // four digits
    default:
        break;  // whole
    }
    return e;
}

}  // namespace icvtest
