// The plain scalar conversion of the characters that need no policy, from
// UCS-2BE units to Johab bytes: the reference that the vector widths are
// proven against, and the tail of their calls. Also the pair's begin and
// finish around the shared cursor, for every width.
//
// Internal linkage throughout, as in fused_common.h.
#ifndef UCS2BE_JOHAP92_FUSED_SCALAR_H
#define UCS2BE_JOHAP92_FUSED_SCALAR_H

#include <stddef.h>
#include <stdint.h>

#include "../../encodings/JOHAP92.h"
#include "../../generic_iconv/generic_iconv.h"
#include "../byte_cursor.h"
#include "../fused_common.h"
#include "../../encodings/JOHAP92_reverse_index.h"

// The header defines the UCS-2 state routines for the encoding units; this
// code uses only the ones for fused converters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "../../encodings/ucs_common.h"
#pragma GCC diagnostic pop

extern "C" {
extern const encoding_desc ucs2be_desc;
extern const encoding_desc johap92_desc;
}

namespace ucs2be_johap92_fused {
namespace {

using icv_fused::const_table;

// ---- Hangul syllables and the user-defined area ------------------------------------

using johap92::SYLLABLE_COUNT;
using johap92::USER_DEFINED_COUNT;

// Johab code of syllable number s (U+AC00 + s).
constexpr uint16_t syllable_code(unsigned s) { return johap92::syllable_code_by_tables(s); }

// The trail bytes of the user-defined codes as a table, which the scalar
// loop reads in fewer instructions than it computes them.
constexpr const_table<uint8_t, USER_DEFINED_COUNT> make_user_defined_trails() {
    const_table<uint8_t, USER_DEFINED_COUNT> t{};
    for (unsigned d = 0; d < USER_DEFINED_COUNT; ++d)
        t.value[d] = static_cast<uint8_t>(johap92::user_defined_code(d));
    return t;
}
constexpr auto USER_DEFINED_TRAIL = make_user_defined_trails();
constexpr bool user_defined_trails_read_back() {
    for (unsigned d = 0; d < USER_DEFINED_COUNT; ++d)
        if (johap92::user_defined_index(USER_DEFINED_TRAIL[d]) != d) return false;
    return true;
}
static_assert(user_defined_trails_read_back());

// Johab code of the user-defined character U+F700 + d.
constexpr uint16_t user_defined_code(unsigned d) {
    return static_cast<uint16_t>(johap92::USER_DEFINED_LEAD << 8 | USER_DEFINED_TRAIL[d]);
}

// ---- every two-byte character -------------------------------------------------------

// Johab code of a unit from U+0080 up, or 0 when the character step must see it.
inline uint16_t two_byte_code(uint16_t u) {
    const unsigned s = u - johap92::SYLLABLE_BASE;
    if (s < SYLLABLE_COUNT) return syllable_code(s);
    const unsigned d = u - johap92::USER_DEFINED_BASE;
    if (d < USER_DEFINED_COUNT) return user_defined_code(d);
    return johap92::reverse_indexed_code(u);
}

// ---- the caller's buffers -------------------------------------------------------------

// The shared cursor, tagged with this pair so that the widths' entries find
// begin and finish below.
struct pair_tag;
using cursor = icv_byte_cursor::cursor_of<pair_tag>;

// Converts the character at the cursor; false when the character step must
// take it (or there is none, or its output does not fit).
inline bool convert_next(cursor &c) {
    if (c.in_end - c.in < 2) return false;
    const uint16_t u = static_cast<uint16_t>(c.in[0] << 8 | c.in[1]);
    if (u < 0x80) {
        if ((u == 0 && c.stop_at_nul) || c.out == c.out_end) return false;
        *c.out++ = static_cast<unsigned char>(u);
        c.in += 2;
        return true;
    }
    const uint16_t code = two_byte_code(u);
    if (code == 0 || c.out_end - c.out < 2) return false;
    c.out[0] = static_cast<unsigned char>(code >> 8);
    c.out[1] = static_cast<unsigned char>(code);
    c.out += 2;
    c.in += 2;
    return true;
}

inline void convert_scalar(cursor &c) {
    while (convert_next(c)) {
    }
}

// Sets up the cursor over the caller's buffers; false when this handle's
// conversion is not the one fused here, or its reader is in a state that
// only the reader itself handles.
inline bool begin(const conv_state *st, const call_buffers &io, cursor &c) {
    if (!icv_fused::converts(st, &ucs2be_desc, &johap92_desc) ||
        !ucs2_units_big_endian(st->from_enc_udata))
        return false;
    icv_byte_cursor::set_up(st, io, c);
    return true;
}

// Commits what the cursor converted, as the character steps would have.
inline void finish(conv_state *st, call_buffers &io, const cursor &c) {
    const size_t read = icv_byte_cursor::bytes_read(io, c);
    if (read == 0) return;
    ucs2_as_first_read(st->from_enc_udata, reinterpret_cast<const unsigned char *>(io.in));
    icv_fused::commit(io, read, icv_byte_cursor::bytes_written(io, c));
}

}  // namespace
}  // namespace ucs2be_johap92_fused

#endif
