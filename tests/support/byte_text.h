// Byte-string helpers shared by the engine tests.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tests/support/conversion_call.h"

namespace enginetest {

using icvtest::bytes;
using icvtest::call_result;
using icvtest::hex;

constexpr size_t CALL_FAILED = icvtest::kCallFailed;

// ASCII text as bytes.
inline bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }

// UCS-2BE of ASCII text.
inline bytes ucs2(const std::string &ascii) {
    bytes b;
    for (char c : ascii) {
        b.push_back(0);
        b.push_back(static_cast<unsigned char>(c));
    }
    return b;
}

inline bytes operator+(bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Case records of parameterised tests print as their name.
template <class T>
requires requires(const T &c) { c.name; }
void PrintTo(const T &c, std::ostream *os) { *os << c.name; }

}  // namespace enginetest
