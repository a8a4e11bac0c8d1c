/*
 * Makes a name fit for a message by copying printable ASCII and well-formed UTF-8 and writing each
 * other byte as a hex escape. shown_name walks the bytes once and asks printable_utf8_length about
 * those from 0x80 up; a length of 0 sends that byte to the escape.
 */
#include "shown_name.h"

#include <cstddef>
#include <cstdio>

namespace icv_host {
namespace {

// Length of the well-formed UTF-8 sequence at text[i] that encodes a
// character of U+00A0 or above, or 0.
std::size_t printable_utf8_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    std::size_t length;
    unsigned code;
    // C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF, so neither
    // counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each trail byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    const unsigned shortest_from[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest_from[length] || code > 0x10FFFF) return 0;  // overlong, too large
    if (code >= 0xD800 && code <= 0xDFFF) return 0;                 // surrogates
    if (code < 0xA0) return 0;                                      // C1 controls
    return length;
}

}  // namespace

std::string shown_name(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = c >= 0x80 ? printable_utf8_length(name, i) : 0) {
            shown.append(name.substr(i, n));
            i += n;
        } else {
            // Holds four characters and the terminator. Only one byte is consumed, so E2 followed
            // by "A" gives \xE2 and then a plain A.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
            ++i;
        }
    }
    return shown;
}

}  // namespace icv_host
