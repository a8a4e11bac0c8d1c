// Character by character conversion of the characters that need no policy,
// for the pair's fused converters: compile-time tables derived from the
// encoding's constants, the in-place table search and the cursor over the
// caller's buffers.
#ifndef JOHAP92_UCS2BE_PLAIN_H
#define JOHAP92_UCS2BE_PLAIN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../encodings/JOHAP92.h"
#include "../encodings/JOHAP92_table.h"

namespace johap92_plain {

template <typename T, size_t N>
struct const_table {
    T value[N];
    constexpr T operator[](size_t k) const { return value[k]; }
};

// ---- trail bytes ------------------------------------------------------------------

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

using johap92::USER_DEFINED_BASE;
using johap92::USER_DEFINED_LEAD;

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

// Each lead byte of the table holds two rows of KS X 1001: trail bytes
// 0x31-0x7E, 0x91-0xA0 and trail bytes 0xA1-0xFE, 94 places each. The table
// is sorted, so a row's entries are contiguous, and they are a subset of its
// 94 places in order: the entry of place p lies at most (94 - count) entries
// before first + p, and exactly there when the row's gaps are at its end.
constexpr unsigned ROW_PLACES = 94;

struct row_block {
    uint16_t first;
    uint16_t count;  // 0: no entries
};

// Entries per row, lead bytes 0xD9-0xDE (rows 1-12), then 0xE0-0xF9 (rows 42-93).
constexpr unsigned FIRST_SYMBOL_LEAD = 0xD9, LAST_SYMBOL_LEAD = 0xDE;
constexpr uint8_t SYMBOL_ROW_ENTRIES[] = {94, 69, 94, 94, 68, 68, 79, 91, 94, 83, 86, 66};
constexpr unsigned FIRST_HANJA_LEAD = 0xE0, LAST_HANJA_LEAD = 0xF9;

constexpr size_t row_index(unsigned lead, unsigned trail) { return lead << 1 | (trail >= 0xA1); }

constexpr const_table<row_block, 512> make_row_blocks() {
    const_table<row_block, 512> t{};
    unsigned first = 0;
    auto add = [&](unsigned lead, unsigned upper, unsigned count) {
        t.value[lead << 1 | upper] = {static_cast<uint16_t>(first), static_cast<uint16_t>(count)};
        first += count;
    };
    for (unsigned lead = FIRST_SYMBOL_LEAD; lead <= LAST_SYMBOL_LEAD; ++lead)
        for (unsigned upper = 0; upper < 2; ++upper)
            add(lead, upper, SYMBOL_ROW_ENTRIES[(lead - FIRST_SYMBOL_LEAD) * 2 + upper]);
    for (unsigned lead = FIRST_HANJA_LEAD; lead <= LAST_HANJA_LEAD; ++lead)
        for (unsigned upper = 0; upper < 2; ++upper) add(lead, upper, ROW_PLACES);
    return t;
}
constexpr auto ROW_BLOCK = make_row_blocks();
static_assert(ROW_BLOCK[row_index(LAST_HANJA_LEAD, 0xFE)].first + ROW_PLACES == NJH2UTF_TBL_LEN);

// Place of a trail byte in its row, or NO_OFFSET.
constexpr const_table<uint8_t, 256> make_row_places() {
    const_table<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        const uint8_t offset = TRAIL_OFFSET[b];
        t.value[b] = offset == NO_OFFSET || offset < ROW_PLACES
                         ? offset
                         : static_cast<uint8_t>(offset - ROW_PLACES);
    }
    return t;
}
constexpr auto ROW_PLACE = make_row_places();

inline bool fits_ucs2(uint32_t u) { return u < 0xFFFE && u - 0xD800u >= 0x800u; }

// The table's value for a symbol or Hanja code, searched in place among the
// few entries where it can stand; 0 when the table lacks the code. Every hit
// is checked against the entry's code, so the layout only decides the speed.
inline uint32_t table_value(unsigned lead, unsigned trail) {
    const row_block row = ROW_BLOCK[row_index(lead, trail)];
    const unsigned place = ROW_PLACE[trail];
    if (row.count == 0 || place == NO_OFFSET) return 0;
    const uint32_t code = lead << 8 | trail;
    unsigned at = row.first + (place < row.count ? place : row.count - 1u);
    if (njh2utf_tbl[at].johab != code) {
        // A gap before it: the last entry not above the code, in the rest of
        // the range, without data-dependent branches.
        const unsigned missing = ROW_PLACES - row.count;
        unsigned low = row.first + (place > missing ? place - missing : 0);
        for (unsigned n = at - low; n > 1;) {
            const unsigned half = n / 2;
            low = njh2utf_tbl[low + half].johab <= code ? low + half : low;
            n -= half;
        }
        if (njh2utf_tbl[low].johab != code) return 0;
        at = low;
    }
    const uint32_t u = njh2utf_tbl[at].ucs4;
    return fits_ucs2(u) ? u : 0;
}

// UCS-2 value of a two-byte code, or 0 when the character step must see it.
inline uint32_t two_byte_value(unsigned lead, unsigned trail) {
    if (lead <= LAST_COMBINATION_LEAD) return combination_value(lead << 8 | trail);
    if (lead == USER_DEFINED_LEAD) {
        const unsigned offset = TRAIL_OFFSET[trail];
        return offset == NO_OFFSET ? 0 : USER_DEFINED_BASE + offset;
    }
    return table_value(lead, trail);
}

// ---- the caller's buffers -----------------------------------------------------------------

struct cursor {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    size_t room;  // characters whose output still fits
    bool stop_at_nul;
};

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
        if (stop_at_nul)
            stops |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        if (stops != 0) {
            max = k + static_cast<unsigned>(__builtin_ctz(stops));
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k), _mm_unpacklo_epi8(zero, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k + 16),
                         _mm_unpackhi_epi8(zero, v));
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

// Converts the character at the cursor, or the run of ASCII that starts
// there; false when the character step must take over. Needs room and input.
inline bool convert_next(cursor &c) {
    const unsigned b0 = c.in[0];
    if (b0 < 0x80) {
        const size_t avail = static_cast<size_t>(c.in_end - c.in);
        const size_t run = ascii_run(c.in, avail < c.room ? avail : c.room, c.out, c.stop_at_nul);
        c.in += run;
        c.out += 2 * run;
        c.room -= run;
        return run != 0;  // 0: a NUL of a one-shot conversion
    }
    if (c.in_end - c.in < 2) return false;  // incomplete
    const uint32_t u = two_byte_value(b0, c.in[1]);
    if (u == 0) return false;  // illegal: the character step applies the policy
    put_unit(c.out, u);
    c.in += 2;
    c.out += 2;
    --c.room;
    return true;
}

}  // namespace johap92_plain

#endif
