// iconv(3) calls as the adapter's tests make them: hex in, one call, what
// the call did out.
#pragma once

#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/conversion_call.h"

namespace gconvtest {

using bytes = std::vector<unsigned char>;

inline bytes unhex(const std::string &hex) {
    bytes out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

inline std::string hex(const bytes &b) {
    std::string s;
    char cell[4];
    for (unsigned char c : b) {
        snprintf(cell, sizeof cell, s.empty() ? "%02x" : " %02x", c);
        s += cell;
    }
    return s;
}

struct outcome {
    size_t result;
    int error;        // errno when result is -1, else 0
    size_t consumed;  // input bytes
    std::string out;  // hex
};

inline outcome convert(const char *from, const char *to, const bytes &input, size_t room = 256) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to << ": " << strerror(errno);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {0, -1, 0, ""};
    const icvtest::call_result r = icvtest::call_with_input(
        [cd](char **in, size_t *inleft, char **out, size_t *outleft) {
            return iconv(cd, in, inleft, out, outleft);
        },
        input, room);
    iconv_close(cd);
    return {r.result, r.result == icvtest::kCallFailed ? r.error : 0, r.in_consumed, hex(r.output)};
}

constexpr size_t failed = static_cast<size_t>(-1);

inline std::string utf8_of(unsigned c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Hangul syllables with ASCII letters and true question marks among them.
inline std::string mixed_text(size_t chars) {
    std::string s;
    for (size_t i = 0; i < chars; ++i)
        s += utf8_of(i % 5 == 4 ? (i % 3 == 0 ? '?' : 'a' + i % 26) : 0xAC00 + (i * 37) % 11172);
    return s;
}

}  // namespace gconvtest
