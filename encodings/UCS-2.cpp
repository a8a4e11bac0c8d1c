// UCS-2: 16-bit code units of the Basic Multilingual Plane, two bytes each.
#include <errno.h>

#include "ucs_common.h"

namespace {

constexpr inc_t UCS2_BOM = 0xFEFF;

// The subtraction is unsigned, so one comparison checks both ends: 0xD7FF wraps to 0xFFFFFFFF and
// fails, 0xDFFF gives 0x7FF and passes, 0xE000 gives 0x800 and fails.
inline bool is_surrogate(uint32_t u) { return u - 0xD800u < 0x800u; }

int read_ucs2_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft, inc_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < 2) {
        st->status = EINVAL;
        return 0;
    }
    unicode_udata *state = static_cast<unicode_udata *>(st->from_enc_udata);
    // Must come before the unit is assembled, which depends on little_endian; the assignment makes
    // it big-endian whatever the input holds.
    if (!state->endianness_set) set_endianness(state, inbuf);
    inc_t unit = state->little_endian ? (inc_t{inbuf[1]} << 8 | inbuf[0])
                                      : (inc_t{inbuf[0]} << 8 | inbuf[1]);
    // A mark still takes up its two bytes, at any position in the input, but yields no character.
    if (unit == UCS2_BOM) {
        *inc = INC_NO_CHAR;
        return 2;
    }
    // The bytes FF FE read as 0xFFFE, so a byte-swapped mark is illegal input and does not switch
    // the byte order.
    if (unit >= 0xFFFE || is_surrogate(unit)) {
        st->status = EILSEQ;
        return 2;
    }
    *inc = unit;
    return 2;
}

int output_ucs2_char(conv_state *st, inc_t inc, unsigned char *outbuf, size_t outbytesleft) {
    unicode_udata *state = static_cast<unicode_udata *>(st->to_enc_udata);
    // Done before the room check, so the state is assigned even when the call ends in E2BIG.
    if (!state->endianness_set) assign_endianness(state);
    if (outbytesleft < 2) {
        st->status = E2BIG;
        return 0;
    }
    const unsigned char high = static_cast<unsigned char>(inc >> 8);
    const unsigned char low = static_cast<unsigned char>(inc);
    outbuf[0] = state->little_endian ? low : high;
    outbuf[1] = state->little_endian ? high : low;
    return 2;
}

int ucs2_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, inc_t inc) {
    if (inc == INC_NO_CHAR) return -1;
    *ucs4 = inc;
    *ucs4_len = sizeof(uint32_t);
    return 4;
}

// Converts the first value. A longer input (a transliteration of several
// characters) is fine; less than one whole value is a caller's error.
int ucs4_to_ucs2_inc(inc_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    ICV_ASSERT(ucs4_len >= sizeof(unsigned));
    const uint32_t u = ucs4[0];
    // The upper bound also turns away values beyond 16 bits, such as 0x1F600, which
    // output_ucs2_char would cut to 0xF600.
    if (u >= 0xFFFE || is_surrogate(u)) return 0;
    *inc = u;
    return 4;
}

}  // namespace

// clang-format off
extern "C" ICV_EXPORT const encoding_desc ucs2be_desc = {
    ICV_ASCII_REPLACEMENTS,
    .init_udata = init_unicode_udata,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_ucs2_char,
    .read_wchar = nullptr,
    .output_char = output_ucs2_char,
    .output_wchar = nullptr,
    .output_reset = nullptr,  // no shift states
    .inc_to_ucs4 = ucs2_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_ucs2_inc,
};
// clang-format on
