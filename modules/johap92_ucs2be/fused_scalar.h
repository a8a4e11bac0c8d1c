// The plain scalar converter of the pair, one character at a time: its
// compile-time tables, derived from the encoding's own definitions, the
// cursor over the caller's buffers, and the set-up and commit around every
// width. The vector widths are proven against it and use it for what their
// windows leave.
//
// Internal linkage throughout, as in fused_common.h.
#ifndef JOHAP92_UCS2BE_FUSED_SCALAR_H
#define JOHAP92_UCS2BE_FUSED_SCALAR_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "../../encodings/JOHAP92.h"
#include "../../encodings/JOHAP92_table_index.h"
#include "../../generic_iconv/generic_iconv.h"
#include "../fused_common.h"

// Only the UCS-2 routines for fused converters are used here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "../../encodings/ucs_common.h"
#pragma GCC diagnostic pop

extern "C" {
extern const encoding_desc johap92_desc;
extern const encoding_desc ucs2be_desc;
}

namespace johap92_ucs2be_fused {
namespace {

using icv_fused::const_table;

// ---- trail bytes ------------------------------------------------------------------

constexpr uint8_t NO_PLACE = johap92::TABLE_ROW_NO_PLACE;

// Place of a trail byte among the 188 trail bytes of the user-defined area
// and of the symbol and Hanja rows, or NO_PLACE: the index's row layout as a
// table.
constexpr const_table<uint8_t, 256> make_trail_places() {
    const_table<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t.value[b] = static_cast<uint8_t>(johap92::table_row_place(b));
    return t;
}
constexpr auto TRAIL_PLACE = make_trail_places();
// The table index's places of lead 0xD8 are the user-defined area's order,
// and a trail outside the area has none.
constexpr bool user_defined_places_match() {
    for (unsigned t = 0; t < 256; ++t)
        if (TRAIL_PLACE[t] !=
            (johap92::is_user_defined_trail(t) ? johap92::user_defined_index(t) : NO_PLACE))
            return false;
    return true;
}
static_assert(user_defined_places_match());

// ---- combination area ---------------------------------------------------------------

constexpr unsigned LAST_COMBINATION_LEAD = johap92::LAST_COMBINATION_CODE >> 8;

// The syllable formula split at the final field: 0xAC00 + I * 588 + M * 28
// indexed by the initial and medial fields (code bits 14-5), 0 when either
// field carries no jamo; and F + 1 by the final field, 0 when it carries none.
constexpr const_table<uint16_t, 1024> make_syllable_heads() {
    const_table<uint16_t, 1024> t{};
    for (unsigned k = 0; k < 1024; ++k) {
        const unsigned I = johap92::INITIAL_INDEX[k >> 5], M = johap92::MEDIAL_INDEX[k & 31];
        t.value[k] = I == johap92::NO_JAMO || M == johap92::NO_JAMO
                         ? 0
                         : static_cast<uint16_t>(johap92::SYLLABLE_BASE +
                                                 I * johap92::SYLLABLES_PER_INITIAL +
                                                 M * johap92::FINAL_COUNT);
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

// Well-formed syllables by the split formula, lone jamo by their fields.
constexpr uint32_t combination_value(inc_t code) {
    const unsigned head = SYLLABLE_HEAD[(code >> johap92::MEDIAL_SHIFT) & 1023];
    const unsigned step = FINAL_STEP[code & johap92::FIELD_MASK];
    if (head != 0 && step != 0) return head + step - 1;
    return johap92::lone_jamo_value(code);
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

// ---- user-defined area, symbols and Hanja ----------------------------------------------

// The table's value for a symbol or Hanja code from the direct index; 0 when
// the table lacks the code. Every value of the table is a UCS-2 code unit.
constexpr uint32_t table_value(unsigned lead, unsigned trail) {
    const unsigned row = lead - johap92::TABLE_INDEX_FIRST_LEAD;
    const unsigned place = TRAIL_PLACE[trail];
    if (row > johap92::TABLE_INDEX_LAST_LEAD - johap92::TABLE_INDEX_FIRST_LEAD || place == NO_PLACE)
        return 0;
    return johap92::TABLE_INDEX[row * johap92::TABLE_INDEX_PLACES + place];
}

// UCS-2 value of a two-byte code, or 0 when the character step must see it.
constexpr uint32_t two_byte_value(unsigned lead, unsigned trail) {
    if (lead <= LAST_COMBINATION_LEAD) return combination_value(lead << 8 | trail);
    if (lead == johap92::USER_DEFINED_LEAD) {
        const unsigned place = TRAIL_PLACE[trail];
        return place == NO_PLACE ? 0 : johap92::USER_DEFINED_BASE + place;
    }
    return table_value(lead, trail);
}

// ---- the caller's buffers -----------------------------------------------------------------

// The working form of the caller's buffers while the loops run: end pointers
// instead of counts. The caller's values themselves stay in call_buffers,
// read by begin and moved by finish.
struct cursor {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    size_t room;  // characters whose output still fits
    bool stop_at_nul;
};

ICV_ALWAYS_INLINE void put_unit(unsigned char *out, uint32_t unit) {
    out[0] = static_cast<unsigned char>(unit >> 8);
    out[1] = static_cast<unsigned char>(unit);
}

// Converts the character at the cursor, or the run of ASCII that starts
// there; false when the character step must take over. Needs room and input.
ICV_ALWAYS_INLINE bool convert_next(cursor &c) {
    const unsigned b0 = c.in[0];
    if (b0 < 0x80) {
        const size_t avail = static_cast<size_t>(c.in_end - c.in);
        const size_t max = avail < c.room ? avail : c.room;
        size_t k = 0;
        for (; k < max; ++k) {
            const unsigned char b = c.in[k];
            if (b >= 0x80 || (b == 0 && c.stop_at_nul)) break;
            c.out[2 * k] = 0;
            c.out[2 * k + 1] = b;
        }
        c.in += k;
        c.out += 2 * k;
        c.room -= k;
        return k != 0;  // 0: a NUL of a one-shot conversion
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

// Characters one by one up to the first that the character step must see.
ICV_ALWAYS_INLINE void convert_one_by_one(cursor &c) {
    while (c.room != 0 && c.in != c.in_end && convert_next(c)) {
    }
}

// Sets up the cursor over the caller's buffers of a handle that converts
// JOHAP92 to UCS-2BE (the one whose fused converter this is, installed only
// in such a handle at open); false when its writer is in a state that only
// the writer itself handles.
ICV_ALWAYS_INLINE bool begin_installed(const conv_state *st, const call_buffers &io, cursor &c) {
    if (!ucs2_units_big_endian(st->to_enc_udata)) return false;
    c.in = reinterpret_cast<const unsigned char *>(io.in);
    c.in_end = c.in + io.in_left;
    c.out = reinterpret_cast<unsigned char *>(io.out);
    c.room = io.out_left / 2;
    c.stop_at_nul = st->via_iconvstr != 0;
    return true;
}

// The same for any handle (a width's entry may be called with any): false
// too when its conversion is not the one fused here.
ICV_ALWAYS_INLINE bool begin(const conv_state *st, const call_buffers &io, cursor &c) {
    return icv_fused::converts(st, &johap92_desc, &ucs2be_desc) && begin_installed(st, io, c);
}

// Commits what the cursor converted, as the character steps would have.
// A lead byte that is all the input left, with output left, ends the call
// with EINVAL here, as the character step that reads it would end it (a
// one-shot conversion takes it as illegal instead, and leaves it to the step).
ICV_ALWAYS_INLINE void finish(conv_state *st, call_buffers &io, const cursor &c) {
    const bool incomplete_at_end = c.in_end - c.in == 1 && c.in[0] >= 0x80 && !c.stop_at_nul;
    const size_t written = static_cast<size_t>(c.out - reinterpret_cast<unsigned char *>(io.out));
    if (written != 0) ucs2_as_first_write(st->to_enc_udata);
    // Every character converted writes, so a cursor that wrote nothing read
    // nothing; the cursor's input ends where the caller's does.
    io.in = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
    io.in_left = static_cast<size_t>(c.in_end - c.in);
    io.out = reinterpret_cast<char *>(c.out);
    io.out_left -= written;
    if (incomplete_at_end && io.out_left != 0) st->status = EINVAL;
}

}  // namespace
}  // namespace johap92_ucs2be_fused

#endif
