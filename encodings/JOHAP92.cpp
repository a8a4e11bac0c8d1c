// JOHAP92: the two-byte combination code of KS X 1001:1992, ASCII in single
// bytes. Hangul by arithmetic on the code's bit fields, the user-defined area
// by an offset into the private use area, symbols and Hanja by table.
#include <errno.h>

#include "JOHAP92.h"
#include "JOHAP92_table.h"
#include "encoding_common.h"

namespace {

using namespace johap92;

int johap92_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, inc_t inc);

// A lead byte whose pair is no character, when the second byte is ASCII, is
// illegal alone: the ASCII byte is then read as the character it is, so that
// a stray lead byte never takes a newline, a quote or a '<' with it.
inline int illegal_sequence_length(unsigned trail) { return trail < 0x80 ? 1 : 2; }

inline bool is_character(inc_t code) {
    uint32_t ucs4;
    size_t ucs4_len;
    return johap92_inc_to_ucs4(&ucs4, &ucs4_len, code) > 0;
}

int read_johap92_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft, inc_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    size_t ret_len = 1;
    if (inbuf[0] >= 0x80) {
        if (inbytesleft < 2) {
            st->status = EINVAL;
            return 0;
        }
        const unsigned trail = inbuf[1];
        if (inbuf[0] == USER_DEFINED_LEAD && !is_user_defined_trail(trail)) {
            st->status = EILSEQ;
            return illegal_sequence_length(trail);
        }
        // A non-ASCII second byte stays with its lead byte: the converter
        // rejects the pair, two bytes long.
        if (trail < 0x80 && !is_character(mb_to_inc(inbuf, 2))) {
            st->status = EILSEQ;
            return illegal_sequence_length(trail);
        }
        ret_len = 2;
    }
    ICV_ASSERT(ret_len != 0);
    *inc = mb_to_inc(inbuf, ret_len);
    return static_cast<int>(ret_len);
}

// Binary search of a table sorted by its first field; 0 when the key is absent.
template <typename Entry, uint32_t Entry::*Key, uint32_t Entry::*Value>
uint32_t search_table(const Entry *table, size_t count, uint32_t key) {
    size_t low = 0, high = count;  // the range [low, high) is still open
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const uint32_t probe = table[mid].*Key;
        if (key < probe) {
            high = mid;
        } else if (key > probe) {
            low = mid + 1;
        } else {
            return table[mid].*Value;
        }
    }
    return 0;
}

inline uint32_t table_lookup(inc_t code) {
    return search_table<njh2utf_entry, &njh2utf_entry::johab, &njh2utf_entry::ucs4>(
        njh2utf_tbl, NJH2UTF_TBL_LEN, code);
}

int johap92_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, inc_t inc) {
    uint32_t value;
    if (inc < 0x80) {
        value = inc;
    } else if (((inc >> 8) & 0xFF) == USER_DEFINED_LEAD) {
        const unsigned index = user_defined_index(inc & 0xFF);
        if (index == USER_DEFINED_NO_INDEX) return 0;
        value = USER_DEFINED_BASE + index;
    } else if (inc <= LAST_COMBINATION_CODE) {
        value = combination_to_ucs4(inc);
        if (value == 0) return 0;
    } else {
        value = table_lookup(inc);
        if (value == 0) return 0;
    }
    *ucs4 = value;
    *ucs4_len = sizeof(uint32_t);
    return 4;
}

int output_johap92_char(conv_state *st, inc_t inc, unsigned char *outbuf, size_t outbytesleft) {
    const size_t n = (inc >> 24) ? 4 : (inc >> 16) ? 3 : (inc >> 8) ? 2 : 1;
    if (n > outbytesleft) {
        st->status = E2BIG;
        return 0;
    }
    for (size_t i = 0; i < n; ++i) outbuf[i] = static_cast<unsigned char>(inc >> (8 * (n - 1 - i)));
    return static_cast<int>(n);
}

inline inc_t reverse_table_lookup(uint32_t u) {
    return search_table<utf2njh_entry, &utf2njh_entry::ucs4, &utf2njh_entry::johab>(
        utf2njh_tbl, utf2njh_tbl_len, u);
}

// ASCII, the user-defined area and the syllables by arithmetic; everything else
// through the module's reverse table, which may hold no mapping at all.
int ucs4_to_johap92_inc(inc_t *inc, const uint32_t *ucs4, size_t) {
    const uint32_t u = ucs4[0];
    inc_t code;
    if (u < 0x80) {
        code = u;
    } else if (u > 0xFFFF) {
        return 0;
    } else if (u >= USER_DEFINED_BASE && u <= USER_DEFINED_LAST) {
        code = user_defined_code(u - USER_DEFINED_BASE);
    } else if (u >= SYLLABLE_BASE && u <= SYLLABLE_LAST) {
        code = syllable_code_by_tables(u - SYLLABLE_BASE);
    } else {
        code = reverse_table_lookup(u);
        if (code == 0) return 0;
    }
    *inc = code;
    return 4;
}

}  // namespace

// clang-format off
extern "C" ICV_EXPORT const encoding_desc johap92_desc = {
    ICV_ASCII_REPLACEMENTS,
    .init_udata = nullptr,  // no private data
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_johap92_char,
    .read_wchar = nullptr,
    .output_char = output_johap92_char,
    .output_wchar = nullptr,
    .output_reset = nullptr,  // no shift states
    .inc_to_ucs4 = johap92_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_johap92_inc,
};
// clang-format on
