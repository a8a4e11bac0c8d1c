// Arithmetic of UTF-8, shared by the encoding's reader, writer and
// converters and by the pairs' fused converters: which bytes may follow
// which, the length of the sequence at the input, and the code of a scalar
// value as its bytes read big-endian.
#ifndef UTF8_H
#define UTF8_H

#include <stddef.h>
#include <stdint.h>

#include "../generic_iconv/generic_iconv.h"

namespace utf8 {

constexpr uint32_t LAST_SCALAR = 0x10FFFF;
constexpr uint32_t BOM = 0xFEFF;
constexpr inc_t BOM_INC = 0xEFBBBF;  // EF BB BF

constexpr bool is_scalar(uint32_t u) { return u <= LAST_SCALAR && u - 0xD800u >= 0x800u; }

constexpr bool is_continuation(unsigned byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence that a lead byte opens, or 0 for a byte that
// opens none (a continuation byte, C0, C1, F5-FF).
constexpr unsigned sequence_length(unsigned lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 0;
}

// The range of the second byte after a lead byte of a longer sequence: the
// bounds that keep out overlong forms, surrogates and values past U+10FFFF.
constexpr unsigned second_byte_min(unsigned lead) {
    return lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
}
constexpr unsigned second_byte_max(unsigned lead) {
    return lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

// What the bytes at the input begin with.
enum class scan_kind { character, illegal, incomplete };
struct scan_result {
    scan_kind kind;
    unsigned length;  // of the character, or of the illegal maximal subpart; 0 when incomplete
};

// The bytes at the input: a well-formed sequence, an illegal one as long as
// its maximal subpart (the longest start of a well-formed sequence, at
// least one byte), or the start of a well-formed sequence cut by the end of
// the input. left is at least 1.
constexpr scan_result scan(const unsigned char *in, size_t left) {
    const unsigned lead = in[0];
    const unsigned length = sequence_length(lead);
    if (length == 0) return {scan_kind::illegal, 1};
    for (unsigned k = 1; k < length; ++k) {
        if (k == left) return {scan_kind::incomplete, 0};
        const unsigned byte = in[k];
        const bool fits = k == 1 ? byte >= second_byte_min(lead) && byte <= second_byte_max(lead)
                                 : is_continuation(byte);
        if (!fits) return {scan_kind::illegal, k};
    }
    return {scan_kind::character, length};
}

// The scalar value of a well-formed sequence of length bytes.
constexpr uint32_t decode(const unsigned char *in, unsigned length) {
    if (length == 1) return in[0];
    uint32_t u = in[0] & (0x7Fu >> length);
    for (unsigned k = 1; k < length; ++k) u = u << 6 | (in[k] & 0x3Fu);
    return u;
}

constexpr unsigned encoded_length(uint32_t u) {
    return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
}

// The bytes of the scalar value u read as a big-endian number.
constexpr inc_t encode(uint32_t u) {
    switch (encoded_length(u)) {
    case 1:
        return u;
    case 2:
        return (0xC0u | u >> 6) << 8 | (0x80u | (u & 0x3F));
    case 3:
        return (0xE0u | u >> 12) << 16 | (0x80u | (u >> 6 & 0x3F)) << 8 | (0x80u | (u & 0x3F));
    default:
        return (0xF0u | u >> 18) << 24 | (0x80u | (u >> 12 & 0x3F)) << 16 |
               (0x80u | (u >> 6 & 0x3F)) << 8 | (0x80u | (u & 0x3F));
    }
}

// The number of bytes of a code: its significant bytes, at least one (NUL).
constexpr unsigned inc_length(inc_t inc) {
    return (inc >> 24) ? 4 : (inc >> 16) ? 3 : (inc >> 8) ? 2 : 1;
}

static_assert(encode(0x41) == 0x41 && encode(0xE9) == 0xC3A9 && encode(0xAC00) == 0xEAB080 &&
              encode(0x1F600) == 0xF09F9880 && encode(BOM) == BOM_INC);

}  // namespace utf8

#endif
