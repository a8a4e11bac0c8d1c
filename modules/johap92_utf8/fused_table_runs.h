// Runs of symbols and Hanja for the vector widths of JOHAP92 -> UTF-8, one
// character at a time from a copy of the direct index that holds each
// value's UTF-8: where every code of a window is a table character, these
// loads cost less than the lanes' gathers.
//
// Internal linkage, as in fused_scalar.h.
#ifndef JOHAP92_UTF8_FUSED_TABLE_RUNS_H
#define JOHAP92_UTF8_FUSED_TABLE_RUNS_H

#include "fused_scalar.h"

namespace johap92_utf8_fused {
namespace {

using johap92_ucs2be_fused::two_byte_value;

// The direct index with each value's UTF-8 in place of the value: its bytes
// in memory order in a 32-bit word (a third byte, a continuation byte,
// where it has three), 0 where the index has none. Each row has one more
// place, and one more row follows, all 0: what a trail byte or a lead byte
// outside the index finds, so that a code takes no test but the value's.
constexpr unsigned UTF8_ROW = johap92::TABLE_INDEX_PLACES + 1;
constexpr unsigned UTF8_ROWS = johap92::TABLE_INDEX_LAST_LEAD - johap92::TABLE_INDEX_FIRST_LEAD + 2;
struct utf8_index {
    uint32_t sequence[UTF8_ROWS * UTF8_ROW];
    uint16_t row_start[256];  // by lead byte
    uint8_t place[256];       // by trail byte
};
constexpr utf8_index make_utf8_index() {
    utf8_index t{};
    constexpr unsigned first = johap92::TABLE_INDEX_FIRST_LEAD,
                       last = johap92::TABLE_INDEX_LAST_LEAD;
    for (unsigned lead = 0; lead < 256; ++lead)
        t.row_start[lead] = static_cast<uint16_t>(
            (lead >= first && lead <= last ? lead - first : UTF8_ROWS - 1) * UTF8_ROW);
    for (unsigned trail = 0; trail < 256; ++trail) {
        const unsigned place = johap92::table_row_place(trail);
        t.place[trail] = static_cast<uint8_t>(
            place == johap92::TABLE_ROW_NO_PLACE ? johap92::TABLE_INDEX_PLACES : place);
    }
    for (unsigned row = 0; row + 1 < UTF8_ROWS; ++row) {
        for (unsigned place = 0; place < johap92::TABLE_INDEX_PLACES; ++place) {
            const uint32_t u = johap92::TABLE_INDEX[row * johap92::TABLE_INDEX_PLACES + place];
            if (u == 0) continue;
            const inc_t bytes = utf8::encode(u);
            t.sequence[row * UTF8_ROW + place] =
                u < 0x800 ? (bytes >> 8 | (bytes & 0xFF) << 8)
                          : (bytes >> 16 | (bytes >> 8 & 0xFF) << 8 | (bytes & 0xFF) << 16);
        }
    }
    return t;
}
alignas(64) constexpr utf8_index UTF8_INDEX = make_utf8_index();

// The UTF-8 of a two-byte code as a word, 0 where the direct index has none.
constexpr uint32_t utf8_sequence(unsigned lead, unsigned trail) {
    return UTF8_INDEX.sequence[UTF8_INDEX.row_start[lead] + UTF8_INDEX.place[trail]];
}
static_assert(utf8_sequence(0xD9, 0x31) == 0x8080E3);  // U+3000: E3 80 80
static_assert(utf8_sequence(0xD9, 0x37) == 0xA8C2);    // U+00A8: C2 A8
// Every code from a lead byte 0xD9 up: the scalar converter's value, or none.
constexpr bool utf8_index_agrees(unsigned first_lead, unsigned last_lead) {
    for (unsigned lead = first_lead; lead <= last_lead; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const uint32_t u = two_byte_value(lead, trail);
            const inc_t bytes = utf8::encode(u);
            const uint32_t expected =
                u == 0      ? 0
                : u < 0x800 ? (bytes >> 8 | (bytes & 0xFF) << 8)
                            : (bytes >> 16 | (bytes >> 8 & 0xFF) << 8 | (bytes & 0xFF) << 16);
            if (utf8_sequence(lead, trail) != expected) return false;
        }
    }
    return true;
}
static_assert(utf8_index_agrees(0xD9, 0xE8));
static_assert(utf8_index_agrees(0xE9, 0xFF));

// Characters of the direct index one after another, each from its UTF-8
// in the index, up to the first that is none, the input's end or the
// room's: no gathers, which cost more than the loads one by one. A word
// store writes up to two bytes past the character, which the next one
// writes over; past the last, what was there is put back. Returns the
// bytes read.
ICV_ALWAYS_INLINE size_t table_run(cursor &c) {
    // Characters that surely fit: each writes at most 3 bytes, its store 4.
    const size_t room = static_cast<size_t>(c.out_end - c.out);
    const size_t fit = room < 4 ? 0 : (room - 4) / 3 + 1;
    const size_t codes = static_cast<size_t>(c.in_end - c.in) / 2;
    const unsigned char *in = c.in;
    const unsigned char *const end = in + 2 * (codes < fit ? codes : fit);
    unsigned char *out = c.out;
    // Bytes 2 and 3 of the last store as they were, and its character.
    uint16_t past = 0;
    unsigned char *last = nullptr;
    uint32_t last_sequence = 0;
    for (; in != end; in += 2) {
        const uint32_t sequence = utf8_sequence(in[0], in[1]);
        if (sequence == 0) break;
        past = icv_fused::load_in_order<uint16_t>(out + 2);
        icv_fused::store_half_word(out, sequence);
        last = out;
        last_sequence = sequence;
        // As a branch, which the compiler makes of this: the next store's
        // address then waits for no load.
        out += sequence > 0xFFFF ? 3 : 2;
    }
    if (last != nullptr) {
        // Byte 2 is the character's third where it has one.
        const uint16_t kept = last_sequence > 0xFFFF
                                  ? static_cast<uint16_t>((past & 0xFF00) | (last_sequence >> 16))
                                  : past;
        icv_fused::store_in_order(last + 2, kept);
    }
    const size_t read = static_cast<size_t>(in - c.in);
    c.in = in;
    c.out = out;
    return read;
}

}  // namespace
}  // namespace johap92_utf8_fused

#endif
