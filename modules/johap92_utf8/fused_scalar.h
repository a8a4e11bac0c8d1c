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
#include "../johap92_ucs2be/fused_scalar.h"

extern "C" {
extern const encoding_desc utf8_desc;
}

namespace johap92_utf8_fused {
namespace {

struct cursor {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
    bool stop_at_nul;
};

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
    if (b0 < 0x80) {
        const size_t avail = static_cast<size_t>(c.in_end - c.in);
        const size_t room = static_cast<size_t>(c.out_end - c.out);
        const size_t max = avail < room ? avail : room;
        size_t k = 0;
        for (; k < max; ++k) {
            const unsigned char b = c.in[k];
            if (b >= 0x80 || (b == 0 && c.stop_at_nul)) break;
            c.out[k] = b;
        }
        c.in += k;
        c.out += k;
        return k != 0;  // 0: a NUL of a one-shot conversion
    }
    if (c.in_end - c.in < 2) return false;  // incomplete
    const uint32_t u = johap92_fused::two_byte_value(b0, c.in[1]);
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
    if (st->from_enc != &johap92_desc || st->to_enc != &utf8_desc || st->inc_to_inc_fn != nullptr)
        return false;
    c.in = reinterpret_cast<const unsigned char *>(io.in);
    c.in_end = c.in + io.in_left;
    c.out = reinterpret_cast<unsigned char *>(io.out);
    c.out_end = c.out + io.out_left;
    c.stop_at_nul = st->via_iconvstr != 0;
    return true;
}

// Commits what the cursor converted. UTF-8 has no private state to set.
ICV_ALWAYS_INLINE void finish(call_buffers &io, const cursor &c) {
    const size_t read = static_cast<size_t>(c.in - reinterpret_cast<const unsigned char *>(io.in));
    const size_t written = static_cast<size_t>(c.out - reinterpret_cast<unsigned char *>(io.out));
    io.in += read;
    io.in_left -= read;
    io.out += written;
    io.out_left -= written;
}

}  // namespace
}  // namespace johap92_utf8_fused

#endif
