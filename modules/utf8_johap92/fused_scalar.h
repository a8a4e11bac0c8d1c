// The plain scalar converter of the pair UTF-8 -> JOHAP92: each well-formed
// sequence decoded, and its value mapped by johab_codes.h (arithmetic and
// the direct index, the same canonical codes as the reverse table gives).
// The reference the vector widths are proven against, and their tails.
//
// Everything here has internal linkage, as in the other pairs' headers.
#ifndef UTF8_JOHAP92_FUSED_SCALAR_H
#define UTF8_JOHAP92_FUSED_SCALAR_H

#include <stddef.h>
#include <stdint.h>

#include "../../encodings/UTF-8.h"
#include "../byte_cursor.h"
#include "johab_codes.h"

extern "C" {
extern const encoding_desc utf8_desc;
extern const encoding_desc johap92_desc;
}

namespace utf8_johap92_fused {
namespace {

using icv_byte_cursor::copy_ascii_run;
using icv_byte_cursor::cursor;
using icv_byte_cursor::finish;

// Johab code of the sequence at the cursor (of length bytes, from U+0080
// up), or 0 when the character step must see it.
inline uint16_t sequence_code(const unsigned char *in, unsigned length) {
    const uint32_t u = utf8::decode(in, length);
    if (u > 0xFFFF) return 0;
    return two_byte_code(static_cast<uint16_t>(u));
}

// Converts the character at the cursor, or the run of ASCII that starts
// there; false when the character step must take over. Needs input and room.
inline bool convert_next(cursor &c) {
    const unsigned b0 = c.in[0];
    if (b0 < 0x80) return copy_ascii_run(c);  // none: a NUL of a one-shot conversion
    const utf8::scan_result seq = utf8::scan(c.in, static_cast<size_t>(c.in_end - c.in));
    if (seq.kind != utf8::scan_kind::character) return false;
    const uint16_t code = sequence_code(c.in, seq.length);
    if (code == 0 || c.out_end - c.out < 2) return false;
    c.out[0] = static_cast<unsigned char>(code >> 8);
    c.out[1] = static_cast<unsigned char>(code);
    c.out += 2;
    c.in += seq.length;
    return true;
}

inline void convert_one_by_one(cursor &c) {
    while (c.out != c.out_end && c.in != c.in_end && convert_next(c)) {
    }
}

// Sets up the cursor; false when this handle's conversion is not this pair's.
inline bool begin(const conv_state *st, const call_buffers &io, cursor &c) {
    return icv_byte_cursor::begin(st, io, c, &utf8_desc, &johap92_desc);
}

}  // namespace
}  // namespace utf8_johap92_fused

#endif
