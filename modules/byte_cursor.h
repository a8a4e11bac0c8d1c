// The caller's buffers as the pairs' fused converters work on them: end
// pointers instead of counts, set up from the caller's values before the
// loops and committed to them after. Also the run of ASCII that both sides
// of the UTF-8 pairs write as it is; neither side of those pairs keeps
// private state, so their commit only moves the buffers.
//
// Internal linkage, as in the pairs' headers: each width's unit compiles its
// own copy.
#ifndef ICV_BYTE_CURSOR_H
#define ICV_BYTE_CURSOR_H

#include <stddef.h>

#include "../generic_iconv/generic_iconv.h"
#include "fused_common.h"

namespace icv_byte_cursor {
namespace {

// The working form of the caller's buffers. `Pair` is a tag of the pair
// whose begin and finish the widths' entries find by the cursor's type
// (fused_call); the UTF-8 pairs share `cursor`, whose tag names none.
template <typename Pair>
struct cursor_of {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
    bool stop_at_nul;
};
using cursor = cursor_of<void>;

// The cursor over the caller's buffers as they stand.
template <typename Pair>
ICV_ALWAYS_INLINE void set_up(const conv_state *st, const call_buffers &io, cursor_of<Pair> &c) {
    c.in = reinterpret_cast<const unsigned char *>(io.in);
    c.in_end = c.in + io.in_left;
    c.out = reinterpret_cast<unsigned char *>(io.out);
    c.out_end = c.out + io.out_left;
    c.stop_at_nul = st->via_iconvstr != 0;
}

// What the cursor has read and written since set_up.
template <typename Pair>
ICV_ALWAYS_INLINE size_t bytes_read(const call_buffers &io, const cursor_of<Pair> &c) {
    return static_cast<size_t>(c.in - reinterpret_cast<const unsigned char *>(io.in));
}
template <typename Pair>
ICV_ALWAYS_INLINE size_t bytes_written(const call_buffers &io, const cursor_of<Pair> &c) {
    return static_cast<size_t>(c.out - reinterpret_cast<unsigned char *>(io.out));
}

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
    if (!icv_fused::converts(st, from, to)) return false;
    set_up(st, io, c);
    return true;
}

// Commits what the cursor converted, as the character steps would have.
inline void finish(call_buffers &io, const cursor &c) {
    icv_fused::commit(io, bytes_read(io, c), bytes_written(io, c));
}

}  // namespace
}  // namespace icv_byte_cursor

#endif
