// The plain scalar converter of the pair JOHAP92 -> UTF-8: the values of
// the two-byte codes come from the JOHAP92 -> UCS-2BE pair's compile-time
// tables (every one is a BMP value outside the surrogates), written as two
// or three UTF-8 bytes.
//
// Everything here has internal linkage, as in the other pairs' headers.
#ifndef JOHAP92_UTF8_FUSED_SCALAR_H
#define JOHAP92_UTF8_FUSED_SCALAR_H

#include <stddef.h>
#include <stdint.h>

#include "../../encodings/UTF-8.h"
#include "../byte_cursor.h"
#include "../johap92_ucs2be/fused_scalar.h"

extern "C" {
extern const encoding_desc utf8_desc;
}

namespace johap92_utf8_fused {
namespace {

using icv_byte_cursor::copy_ascii_run;
using icv_byte_cursor::cursor;
using icv_byte_cursor::finish;

// Writes a value of U+0080-U+FFFF; false when it does not fit.
ICV_ALWAYS_INLINE bool put_bmp(cursor &c, uint32_t u) {
    const inc_t bytes = utf8::encode(u);
    if (u < 0x800) {
        if (c.out_end - c.out < 2) return false;
        c.out[0] = static_cast<unsigned char>(bytes >> 8);
        c.out[1] = static_cast<unsigned char>(bytes);
        c.out += 2;
        return true;
    }
    if (c.out_end - c.out < 3) return false;
    c.out[0] = static_cast<unsigned char>(bytes >> 16);
    c.out[1] = static_cast<unsigned char>(bytes >> 8);
    c.out[2] = static_cast<unsigned char>(bytes);
    c.out += 3;
    return true;
}

// Converts the character at the cursor, or the run of ASCII that starts
// there; false when the character step must take over. Needs input and room.
ICV_ALWAYS_INLINE bool convert_next(cursor &c) {
    const unsigned b0 = c.in[0];
    if (b0 < 0x80) return copy_ascii_run(c);  // none: a NUL of a one-shot conversion
    if (c.in_end - c.in < 2) return false;    // incomplete
    const uint32_t u = johap92_ucs2be_fused::two_byte_value(b0, c.in[1]);
    if (u == 0 || !put_bmp(c, u)) return false;  // illegal, or no room
    c.in += 2;
    return true;
}

ICV_ALWAYS_INLINE void convert_one_by_one(cursor &c) {
    while (c.out != c.out_end && c.in != c.in_end && convert_next(c)) {
    }
}

// Sets up the cursor; false when this handle's conversion is not this pair's.
ICV_ALWAYS_INLINE bool begin(const conv_state *st, const call_buffers &io, cursor &c) {
    return icv_byte_cursor::begin(st, io, c, &johap92_desc, &utf8_desc);
}

}  // namespace
}  // namespace johap92_utf8_fused

#endif
