// The plain scalar converter of the pair UTF-8 -> JOHAP92: each well-formed
// sequence decoded, and its value mapped by the UCS-2BE -> JOHAP92 pair's
// arithmetic and direct index, the same canonical codes as the reverse
// table gives.
//
// Everything here has internal linkage, as in the other pairs' headers.
#ifndef UTF8_JOHAP92_FUSED_SCALAR_H
#define UTF8_JOHAP92_FUSED_SCALAR_H

#include <stddef.h>
#include <stdint.h>

#include "../../encodings/UTF-8.h"
#include "../ucs2be_johap92/fused_scalar.h"

extern "C" {
extern const encoding_desc utf8_desc;
}

namespace utf8_johap92_fused {
namespace {

using ucs2be_johap92_fused::two_byte_code;

struct cursor {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
    bool stop_at_nul;
};

// Johab code of the sequence at the cursor (of length bytes, from U+0080
// up), or 0 when the character step must see it.
inline uint16_t sequence_code(const unsigned char *in, unsigned length) {
    const uint32_t u = utf8::decode(in, length);
    if (u > 0xFFFF || u == utf8::BOM) return 0;
    return two_byte_code(static_cast<uint16_t>(u));
}

// Converts the character at the cursor, or the run of ASCII that starts
// there; false when the character step must take over. Needs input and room.
inline bool convert_next(cursor &c) {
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
    if (st->from_enc != &utf8_desc || st->to_enc != &johap92_desc || st->inc_to_inc_fn != nullptr)
        return false;
    c.in = reinterpret_cast<const unsigned char *>(io.in);
    c.in_end = c.in + io.in_left;
    c.out = reinterpret_cast<unsigned char *>(io.out);
    c.out_end = c.out + io.out_left;
    c.stop_at_nul = st->via_iconvstr != 0;
    return true;
}

// Commits what the cursor converted. UTF-8 has no private state to set.
inline void finish(call_buffers &io, const cursor &c) {
    const size_t read = static_cast<size_t>(c.in - reinterpret_cast<const unsigned char *>(io.in));
    const size_t written = static_cast<size_t>(c.out - reinterpret_cast<unsigned char *>(io.out));
    io.in += read;
    io.in_left -= read;
    io.out += written;
    io.out_left -= written;
}

}  // namespace
}  // namespace utf8_johap92_fused

#endif
