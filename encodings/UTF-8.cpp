// UTF-8: every Unicode scalar value in one to four bytes. The reader takes
// exactly the well-formed sequences; an ill-formed one is illegal input as
// long as its maximal subpart. A byte-order mark stands for no character.
#include <errno.h>

#include "UTF-8.h"
#include "encoding_common.h"

namespace {

int read_utf8_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft, inc_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    const utf8::scan_result seq = utf8::scan(inbuf, inbytesleft);
    switch (seq.kind) {
    case utf8::scan_kind::incomplete:
        st->status = EINVAL;
        return 0;
    case utf8::scan_kind::illegal:
        st->status = EILSEQ;
        return static_cast<int>(seq.length);
    case utf8::scan_kind::character:
        break;
    }
    const inc_t code = mb_to_inc(inbuf, seq.length);
    *inc = code == utf8::BOM_INC ? INC_NO_CHAR : code;
    return static_cast<int>(seq.length);
}

int output_utf8_char(conv_state *st, inc_t inc, unsigned char *outbuf, size_t outbytesleft) {
    const unsigned n = utf8::inc_length(inc);
    if (n > outbytesleft) {
        st->status = E2BIG;
        return 0;
    }
    for (unsigned i = 0; i < n; ++i)
        outbuf[i] = static_cast<unsigned char>(inc >> (8 * (n - 1 - i)));
    return static_cast<int>(n);
}

// A code is a character when its bytes are one well-formed sequence.
int utf8_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, inc_t inc) {
    if (inc == INC_NO_CHAR) return -1;
    const unsigned n = utf8::inc_length(inc);
    unsigned char bytes[4];
    for (unsigned i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(inc >> (8 * (n - 1 - i)));
    const utf8::scan_result seq = utf8::scan(bytes, n);
    if (seq.kind != utf8::scan_kind::character || seq.length != n) return 0;
    *ucs4 = utf8::decode(bytes, n);
    *ucs4_len = sizeof(uint32_t);
    return 4;
}

// Converts the first value; every scalar value has its sequence.
int ucs4_to_utf8_inc(inc_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    ICV_ASSERT(ucs4_len >= sizeof(uint32_t));
    const uint32_t u = ucs4[0];
    if (!utf8::is_scalar(u)) return 0;
    *inc = utf8::encode(u);
    return 4;
}

}  // namespace

// clang-format off
extern "C" ICV_EXPORT const encoding_desc utf8_desc = {
    ICV_ASCII_REPLACEMENTS,
    .init_udata = nullptr,  // no private data: no byte order, and no mark is ever written
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_utf8_char,
    .read_wchar = nullptr,
    .output_char = output_utf8_char,
    .output_wchar = nullptr,
    .output_reset = nullptr,  // no shift states
    .inc_to_ucs4 = utf8_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_utf8_inc,
};
// clang-format on
