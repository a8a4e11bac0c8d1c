// The caller's buffers as the UTF-8 pairs' fused converters work on them:
// end pointers instead of counts, the run of ASCII that both sides write as
// it is, and the set-up and commit around every width. Neither side of
// those pairs keeps private state, so the commit only moves the buffers.
//
// Internal linkage, as in the pairs' headers: each width's unit compiles its
// own copy.
#ifndef ICV_BYTE_CURSOR_H
#define ICV_BYTE_CURSOR_H

#include <stddef.h>

#include "../generic_iconv/generic_iconv.h"

namespace icv_byte_cursor {
namespace {

struct cursor {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
    bool stop_at_nul;
};

// Copies the ASCII bytes at the cursor as far as the input and the room
// go, up to a NUL of a one-shot conversion; false when there was none.
inline bool copy_ascii_run(cursor &c) {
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
    return k != 0;
}

// Sets up the cursor; false when the handle does not convert from `from`
// to `to` through UCS-4.
inline bool begin(const conv_state *st, const call_buffers &io, cursor &c,
                  const encoding_desc *from, const encoding_desc *to) {
    if (st->from_enc != from || st->to_enc != to || st->inc_to_inc_fn != nullptr) return false;
    c.in = reinterpret_cast<const unsigned char *>(io.in);
    c.in_end = c.in + io.in_left;
    c.out = reinterpret_cast<unsigned char *>(io.out);
    c.out_end = c.out + io.out_left;
    c.stop_at_nul = st->via_iconvstr != 0;
    return true;
}

// Commits what the cursor converted, as the character steps would have.
inline void finish(call_buffers &io, const cursor &c) {
    const size_t read = static_cast<size_t>(c.in - reinterpret_cast<const unsigned char *>(io.in));
    const size_t written = static_cast<size_t>(c.out - reinterpret_cast<unsigned char *>(io.out));
    io.in += read;
    io.in_left -= read;
    io.out += written;
    io.out_left -= written;
}

}  // namespace
}  // namespace icv_byte_cursor

#endif
