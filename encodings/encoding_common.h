// What every encoding unit shares: the descriptor record, the byte-to-code
// helper, the replacement and escape constants, and the descriptor fields
// that hold them.
#ifndef ENCODING_COMMON_H
#define ENCODING_COMMON_H

#include "../generic_iconv/generic_iconv.h"
#include "../generic_iconv/icv_assert.h"
#include "../generic_iconv/replacement_constants.h"

namespace {

// The first len bytes as a big-endian number.
inline inc_t mb_to_inc(const unsigned char *bytes, size_t len) {
    ICV_ASSERT(len <= 4);
    inc_t inc = 0;
    for (size_t i = 0; i < len; ++i) inc = (inc << 8) | bytes[i];
    return inc;
}

// Value of an ASCII hexadecimal digit, or -1.
inline int ascii_hex_to_int(inc_t inc) {
    if (inc - 0x30u < 10u) return static_cast<int>(inc - 0x30u);
    if (inc - 0x41u < 6u) return static_cast<int>(inc - 0x41u + 10u);
    if (inc - 0x61u < 6u) return static_cast<int>(inc - 0x61u + 10u);
    return -1;
}

}  // namespace

// The first fields of the descriptor of an encoding that writes the
// replacement character and the escapes' prefixes and digits as ASCII does:
// the generic constants. The encoding's own fields follow them.
#define ICV_ASCII_REPLACEMENTS                                        \
    .non_id_chars = GENERIC_UCS4_NON_ID_CHARS,                        \
    .non_id_chars_len = sizeof GENERIC_UCS4_NON_ID_CHARS,             \
    .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,              \
    .non_id_prefix_len = sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,   \
    .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,            \
    .illegal_prefix_len = sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX, \
    .hex_to_int = ascii_hex_to_int

#endif
