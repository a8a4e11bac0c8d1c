// The fused converter of the pair JOHAP92 -> UCS-2BE. It takes Johab bytes
// straight to UCS-2BE bytes for the characters that need no policy and leaves
// everything else to the engine's character step, so its result is always
// the one those character steps give; it is only faster.
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "JOHAP92%UCS-2BE_bulk.h"
#include "../encodings/JOHAP92.h"
#include "../encodings/JOHAP92_table.h"

// The header defines the UCS-2 state routines for the encoding units; this
// unit uses only the record and the byte-order assignment.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "../encodings/ucs_common.h"
#pragma GCC diagnostic pop

extern "C" {
extern const encoding_desc johap92_desc;
extern const encoding_desc ucs2be_desc;
}

namespace {

template <typename T, size_t N>
struct const_table {
    T value[N];
    constexpr T operator[](size_t k) const { return value[k]; }
};

// ---- trail bytes ------------------------------------------------------------------

constexpr unsigned TRAILS_PER_LEAD = 188;  // 0x31-0x7E and 0x91-0xFE
constexpr uint8_t NO_OFFSET = 0xFF;

// Position of a trail byte among the 188 trail bytes of the user-defined
// area and of the symbol and Hanja rows, or NO_OFFSET.
constexpr const_table<uint8_t, 256> make_trail_offsets() {
    const_table<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        t.value[b] = b >= 0x31 && b <= 0x7E   ? static_cast<uint8_t>(b - 0x31)
                     : b >= 0x91 && b <= 0xFE ? static_cast<uint8_t>(b - 0x43)
                                              : NO_OFFSET;
    }
    return t;
}
constexpr auto TRAIL_OFFSET = make_trail_offsets();

constexpr unsigned USER_DEFINED_LEAD = 0xD8;
constexpr uint32_t USER_DEFINED_BASE = 0xF700;

// ---- combination area ---------------------------------------------------------------

constexpr unsigned LAST_COMBINATION_LEAD = 0xD3;

// The syllable formula split at the final field: 0xAC00 + I * 588 + M * 28
// indexed by the initial and medial fields (code bits 14-5), 0 when either
// field carries no jamo; and F + 1 by the final field, 0 when it carries none.
constexpr const_table<uint16_t, 1024> make_syllable_heads() {
    const_table<uint16_t, 1024> t{};
    for (unsigned k = 0; k < 1024; ++k) {
        const unsigned I = johap92::INITIAL_INDEX[k >> 5], M = johap92::MEDIAL_INDEX[k & 31];
        t.value[k] = I == johap92::NO_JAMO || M == johap92::NO_JAMO
                         ? 0
                         : static_cast<uint16_t>(johap92::SYLLABLE_BASE + I * 588 + M * 28);
    }
    return t;
}
constexpr auto SYLLABLE_HEAD = make_syllable_heads();

constexpr const_table<uint8_t, 32> make_final_steps() {
    const_table<uint8_t, 32> t{};
    for (unsigned f = 0; f < 32; ++f) {
        const unsigned F = johap92::FINAL_INDEX[f];
        t.value[f] = F == johap92::NO_JAMO ? 0 : static_cast<uint8_t>(F + 1);
    }
    return t;
}
constexpr auto FINAL_STEP = make_final_steps();

// Well-formed syllables by the split formula, the rest (lone jamo, illegal
// codes) by the encoding's own arithmetic.
constexpr uint32_t combination_value(inc_t code) {
    const unsigned head = SYLLABLE_HEAD[(code >> 5) & 1023];
    const unsigned step = FINAL_STEP[code & 31];
    if (head != 0 && step != 0) return head + step - 1;
    return johap92::combination_to_ucs4(code);
}

constexpr bool agrees_with_encoding(inc_t first, inc_t last) {
    for (inc_t code = first; code <= last; ++code)
        if (combination_value(code) != johap92::combination_to_ucs4(code)) return false;
    return true;
}
// Split so that no single evaluation exceeds a compiler's step limit.
static_assert(agrees_with_encoding(0x8000, 0x8FFF));
static_assert(agrees_with_encoding(0x9000, 0x9FFF));
static_assert(agrees_with_encoding(0xA000, 0xAFFF));
static_assert(agrees_with_encoding(0xB000, 0xBFFF));
static_assert(agrees_with_encoding(0xC000, 0xCFFF));
static_assert(agrees_with_encoding(0xD000, 0xD3FF));

// ---- symbols and Hanja ----------------------------------------------------------------

// Where the entries of one lead byte lie in njh2utf_tbl. The table is sorted,
// so each lead byte's entries are contiguous, and each lead byte's trail bytes
// are a subset of the 188 in order: the entry of trail offset t lies at most
// (188 - count) places before first + t.
struct lead_block {
    uint16_t first;
    uint16_t count;  // 0: the lead byte has no entries
};

constexpr unsigned FIRST_SYMBOL_LEAD = 0xD9;
constexpr uint16_t SYMBOL_ENTRIES[] = {163, 188, 136, 170, 177, 152};  // leads 0xD9-0xDE
constexpr unsigned FIRST_HANJA_LEAD = 0xE0, LAST_HANJA_LEAD = 0xF9;

constexpr const_table<lead_block, 256> make_lead_blocks() {
    const_table<lead_block, 256> t{};
    unsigned first = 0;
    for (unsigned k = 0; k < sizeof SYMBOL_ENTRIES / sizeof SYMBOL_ENTRIES[0]; ++k) {
        t.value[FIRST_SYMBOL_LEAD + k] = {static_cast<uint16_t>(first), SYMBOL_ENTRIES[k]};
        first += SYMBOL_ENTRIES[k];
    }
    for (unsigned lead = FIRST_HANJA_LEAD; lead <= LAST_HANJA_LEAD; ++lead) {
        t.value[lead] = {static_cast<uint16_t>(first), static_cast<uint16_t>(TRAILS_PER_LEAD)};
        first += TRAILS_PER_LEAD;
    }
    return t;
}
constexpr auto LEAD_BLOCK = make_lead_blocks();
static_assert(LEAD_BLOCK[LAST_HANJA_LEAD].first + TRAILS_PER_LEAD == NJH2UTF_TBL_LEN);

inline bool fits_ucs2(uint32_t u) { return u < 0xFFFE && u - 0xD800u >= 0x800u; }

// The table's value for a symbol or Hanja code, searched in place within the
// few entries where it can stand; 0 when the table lacks the code. Every hit
// is checked against the entry's code, so the layout only decides the speed.
inline uint32_t table_value(unsigned lead, unsigned trail) {
    const lead_block block = LEAD_BLOCK[lead];
    const unsigned offset = TRAIL_OFFSET[trail];
    if (block.count == 0 || offset == NO_OFFSET) return 0;
    const unsigned missing = TRAILS_PER_LEAD - block.count;
    int low = block.first + static_cast<int>(offset > missing ? offset - missing : 0);
    int high = block.first + static_cast<int>(offset < block.count ? offset : block.count - 1u);
    const uint32_t code = lead << 8 | trail;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const uint32_t johab = njh2utf_tbl[mid].johab;
        if (code < johab) {
            high = mid - 1;
        } else if (code > johab) {
            low = mid + 1;
        } else {
            const uint32_t u = njh2utf_tbl[mid].ucs4;
            return fits_ucs2(u) ? u : 0;
        }
    }
    return 0;
}

// ---- output ----------------------------------------------------------------------------

inline void put_unit(unsigned char *out, uint32_t unit) {
    out[0] = static_cast<unsigned char>(unit >> 8);
    out[1] = static_cast<unsigned char>(unit);
}

// Converts the longest run of ASCII bytes at in, at most max of them, that
// holds no NUL when stop_at_nul; returns its length.
inline size_t ascii_run(const unsigned char *in, size_t max, unsigned char *out,
                        bool stop_at_nul) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (max - k >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k));
        unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (stop_at_nul) stops |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        if (stops != 0) {
            max = k + static_cast<unsigned>(__builtin_ctz(stops));
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k), _mm_unpacklo_epi8(zero, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k + 16), _mm_unpackhi_epi8(zero, v));
        k += 16;
    }
#endif
    for (; k < max; ++k) {
        const unsigned char b = in[k];
        if (b >= 0x80 || (b == 0 && stop_at_nul)) break;
        out[2 * k] = 0;
        out[2 * k + 1] = b;
    }
    return k;
}

}  // namespace

extern "C" void johap92_ucs2be_bulk_convert(conv_state *st, char **inbuf, size_t *inbytesleft,
                                            char **outbuf, size_t *outbytesleft) {
    // Only this pair's conversion path is fused.
    if (st->from_enc != &johap92_desc || st->to_enc != &ucs2be_desc ||
        st->inc_to_inc_fn != nullptr)
        return;
    unicode_udata *target = static_cast<unicode_udata *>(st->to_enc_udata);
    if (target->endianness_set && target->little_endian) return;  // the writer's own business

    const bool stop_at_nul = st->via_iconvstr != 0;
    const unsigned char *const in_start = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_end = in_start + *inbytesleft;
    const unsigned char *in = in_start;
    unsigned char *const out_start = reinterpret_cast<unsigned char *>(*outbuf);
    unsigned char *out = out_start;
    size_t room = *outbytesleft / 2;  // characters whose output fits

    while (room != 0 && in != in_end) {
        const unsigned b0 = in[0];
        if (b0 < 0x80) {
            const size_t avail = static_cast<size_t>(in_end - in);
            const size_t run = ascii_run(in, avail < room ? avail : room, out, stop_at_nul);
            if (run == 0) break;  // a NUL that the character step must see
            in += run;
            out += 2 * run;
            room -= run;
            continue;
        }
        if (in_end - in < 2) break;  // incomplete
        const unsigned b1 = in[1];
        uint32_t u;
        if (b0 <= LAST_COMBINATION_LEAD) {
            u = combination_value(b0 << 8 | b1);
        } else if (b0 == USER_DEFINED_LEAD) {
            const unsigned offset = TRAIL_OFFSET[b1];
            u = offset == NO_OFFSET ? 0 : USER_DEFINED_BASE + offset;
        } else {
            u = table_value(b0, b1);
        }
        if (u == 0) break;  // illegal: the character step applies the policy
        put_unit(out, u);
        in += 2;
        out += 2;
        --room;
    }

    if (out == out_start) return;
    // The writer assigns the byte order when it writes its first character.
    if (!target->endianness_set) assign_endianness(target);
    *inbuf += in - in_start;
    *inbytesleft -= static_cast<size_t>(in - in_start);
    *outbuf += out - out_start;
    *outbytesleft -= static_cast<size_t>(out - out_start);
}
