// The vector widths of JOHAP92 -> UTF-8 in one pass, from Johab bytes
// straight to UTF-8 bytes: 32-byte windows in 256-bit vectors. A window of
// ASCII is copied (and the run after it, 128 bytes a step). A window of
// sixteen two-byte codes computes their syllables in 16-bit lanes and
// writes sixteen three-byte sequences by fixed shuffles; where none is a
// syllable, a run of symbols and Hanja follows one by one from the index
// in UTF-8 (fused_table_runs.h), and where a few are not, they are looked
// up by gathers or one by one. A window of both takes each byte position
// as an ASCII byte or a lead byte and writes every position's UTF-8 (none
// for a trail byte) by shuffles chosen from what the byte pairs hold
// (fused_sequences_256.h). What the character step must see stops the
// window.
//
// Each width's file defines ICV_FUSED_WIDTH, the namespace of its copy, and
// includes this once under its own compiler flags.
#ifndef JOHAP92_UTF8_FUSED_WINDOWS_256_H
#define JOHAP92_UTF8_FUSED_WINDOWS_256_H

#include <immintrin.h>

#include "../johap92_ucs2be/fused_lanes.h"
#include "fused.h"
#include "fused_scalar.h"
#include "fused_sequences_256.h"
#include "fused_table_runs.h"

namespace johap92_utf8_fused {
namespace ICV_FUSED_WIDTH {
namespace {

using johap92_ucs2be_fused::lead_bytes;
using johap92_ucs2be_fused::syllable_of_leads;

// ---- windows ---------------------------------------------------------------------------

constexpr size_t WINDOW = 32;
constexpr size_t WINDOW_INPUT = WINDOW + 1;  // a lead byte at the end brings its trail
// Output of a window is at most 49 bytes (a lead byte at every odd position
// and the last one's trail past the window); its stores reach 16 further.
constexpr size_t WINDOW_ROOM = 49 + 16;
constexpr size_t ASCII_STEP = 4 * WINDOW;
// Calls with less input convert one character at a time.
constexpr size_t SMALL_CALL = 64;

// Windows with more characters than this that the lanes do not cover stop
// at the first of them: text made of such characters goes faster one by one.
constexpr int MOST_UNCOVERED = 6;
// Lanes of a pairs window that more than this many characters of the table
// fail take the table by gathers; fewer are looked up one by one.
constexpr int MOST_PATCHED_PAIRS = 3;

ICV_ALWAYS_INLINE bool window_fits_at(const cursor &c) {
    return static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
           static_cast<size_t>(c.out_end - c.out) >= WINDOW_ROOM;
}

// Values of the characters at window positions the lanes do not cover, to
// be put into the lanes by position.
struct patches {
    unsigned position[WINDOW];
    uint16_t value[WINDOW];
    unsigned count = 0;
};

// Values for the window positions in `pending` while each has one; returns
// the positions left, the first of them where the window stops.
ICV_ALWAYS_INLINE uint32_t patch_positions(const unsigned char *in, uint32_t pending,
                                           patches &list) {
    unsigned count = list.count;  // in a register: the lists could alias it
    for (; pending != 0; pending &= pending - 1) {
        const unsigned p = static_cast<unsigned>(__builtin_ctz(pending));
        const uint32_t u = in[p] >= 0x80 ? two_byte_value(in[p], in[p + 1]) : 0;
        if (u == 0) break;
        list.position[count] = p;
        list.value[count++] = static_cast<uint16_t>(u);
    }
    list.count = count;
    return pending;
}

// Puts the patches' values into their lanes (lane j holds positions 2j
// and 2j + 1), one blend each: through memory, the wide load after the
// narrow stores would wait for them.
ICV_ALWAYS_INLINE __m256i apply_patches(const patches &list, __m256i v) {
    const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (unsigned k = 0; k < list.count; ++k) {
        const __m256i at = _mm256_set1_epi16(static_cast<short>(list.position[k] / 2));
        v = _mm256_blendv_epi8(v, _mm256_set1_epi16(static_cast<short>(list.value[k])),
                               _mm256_cmpeq_epi16(lane, at));
    }
    return v;
}

// ---- the table in 16-bit lanes ----------------------------------------------------

// The value of each lane's two-byte code (lead byte high, trail low) from
// the direct index (load gives the index's places at the lanes' positions)
// or the user-defined area; ok is all ones where it is one of them. Every
// intermediate fits 16 bits, so 16 codes take one vector of lanes. Written
// over a lane policy of fused_lanes.h, checked below in its scalar twin.
template <typename P, typename Load>
ICV_ALWAYS_INLINE constexpr void table_lanes_16(typename P::u16 code, Load load,
                                                typename P::u16 &value, typename P::u16 &ok) {
    using U = typename P::u16;
    using S = typename P::s16;
    using namespace johap92;
    const S lead = (S)(U)(code >> 8);
    const S trail = (S)(U)(code & 0xFF);
    const U low_trail = (U)(P::mask16(trail > int{TABLE_ROW_LOW_FIRST} - 1) &
                            P::mask16(trail < int{TABLE_ROW_LOW_LAST} + 1));
    const U high_trail = (U)(P::mask16(trail > int{TABLE_ROW_HIGH_FIRST} - 1) &
                             P::mask16(trail < int{TABLE_ROW_HIGH_LAST} + 1));
    const U place = (U)((U)trail - (U)((low_trail & TABLE_ROW_LOW_OFFSET) |
                                       (high_trail & TABLE_ROW_HIGH_OFFSET)));
    const U trail_ok = (U)(low_trail | high_trail);
    const U in_index = (U)(trail_ok & (U)P::mask16(lead > int{TABLE_INDEX_FIRST_LEAD} - 1) &
                           (U)P::mask16(lead < int{TABLE_INDEX_LAST_LEAD} + 1));
    const U user = (U)(trail_ok & (U)P::mask16(lead == int{USER_DEFINED_LEAD}));
    const U at =
        (U)(((U)((U)lead - TABLE_INDEX_FIRST_LEAD) * TABLE_INDEX_PLACES + place) & in_index);
    const U looked_up = load(at);
    const U found = (U)(in_index & (U) ~(U)P::mask16((S)looked_up == 0));
    value = (U)((looked_up & found) | ((U)(place + USER_DEFINED_BASE) & user));
    ok = (U)(found | user);
}

// Every code with a lead byte from 0x80 up: the lanes accept exactly the
// table's and the user-defined area's codes that the scalar converter
// converts, with its value (the combination area is the syllable lanes').
constexpr bool table_lanes_agree(unsigned first_lead, unsigned last_lead) {
    auto load = [](uint16_t at) -> uint16_t { return johap92::TABLE_INDEX[at]; };
    for (unsigned lead = first_lead; lead <= last_lead; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            uint16_t value = 0, ok = 0;
            table_lanes_16<icv_fused::scalar_lanes>(static_cast<uint16_t>(lead << 8 | trail), load,
                                                    value, ok);
            const uint32_t expected =
                lead >= johap92::USER_DEFINED_LEAD ? two_byte_value(lead, trail) : 0;
            if (ok != (expected != 0 ? 0xFFFF : 0) || (ok != 0 && value != expected)) return false;
        }
    }
    return true;
}
static_assert(icv_fused::holds_in_slices<table_lanes_agree, 0x80, 0xFF, 8>());

// The direct index's places at 16 positions, by two gathers of 8.
ICV_ALWAYS_INLINE u16x16 index_places(u16x16 at) {
    const auto gather = [](__m128i positions) {
        const __m256i words =
            _mm256_i32gather_epi32(reinterpret_cast<const int *>(johap92::TABLE_INDEX),
                                   _mm256_cvtepu16_epi32(positions), 2);
        // Each word's upper half is the next place.
        return _mm256_blend_epi16(words, _mm256_setzero_si256(), 0xAA);
    };
    const __m256i low = gather(_mm256_castsi256_si128((__m256i)at));
    const __m256i high = gather(_mm256_extracti128_si256((__m256i)at, 1));
    // Packing works within 16-byte halves; the permutation restores the order.
    return (u16x16)_mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
}

// All ones in each 16-bit lane j whose byte 2j is a lead byte (bit 2j of
// leads).
ICV_ALWAYS_INLINE __m256i even_lead_lanes(uint32_t leads) {
    const __m256i halves =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(leads)),
                            _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3,
                                             2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3));
    const __m256i bit =
        _mm256_setr_epi16(1 << 0, 1 << 2, 1 << 4, 1 << 6, 1 << 8, 1 << 10, 1 << 12, 1 << 14, 1 << 0,
                          1 << 2, 1 << 4, 1 << 6, 1 << 8, 1 << 10, 1 << 12, 1 << 14);
    return _mm256_cmpeq_epi16(_mm256_and_si256(halves, bit), bit);
}

// 32 bytes that are 16 two-byte codes, as runs of Hangul, symbols and Hanja
// are: syllables by arithmetic, the table by gathers when many lanes need
// it, one by one when few do. Converts them up to the first that is
// neither; true when that is all of them.
ICV_ALWAYS_INLINE bool pairs_window(cursor &c, window_constants &k, __m256i v) {
    hide(k);
    const __m256i codes = icv_fused::swap_bytes(v);
    u16x16 syllables, syllable_refused;
    syllable_of_leads<L>((u16x16)codes, k.lanes, syllables, syllable_refused);
    __m256i units = (__m256i)syllables;
    uint32_t converted = ~static_cast<uint32_t>(_mm256_movemask_epi8((__m256i)syllable_refused));
    const bool all_syllables = converted == 0xFFFFFFFFu;
    // No syllable at all: symbols and Hanja, as many as follow, one by one;
    // the windows go on where they stop.
    if (converted == 0 && table_run(c) != 0) return true;
    if (!all_syllables && __builtin_popcount(~converted) > 2 * MOST_PATCHED_PAIRS) {
        u16x16 table_values, table_ok;
        table_lanes_16<L>((u16x16)codes, index_places, table_values, table_ok);
        units = _mm256_blendv_epi8(units, (__m256i)table_values, (__m256i)table_ok);
        converted |= static_cast<uint32_t>(_mm256_movemask_epi8((__m256i)table_ok));
    }
    unsigned count = 16;
    if (converted != 0xFFFFFFFFu) {
        // Lane j starts at byte 2j; bit 2j of the masks stands for it.
        patches list;
        const uint32_t left = patch_positions(c.in, ~converted & 0x55555555u, list);
        if (left != 0) count = static_cast<unsigned>(__builtin_ctz(left)) / 2;
        if (count == 0) return false;
        units = apply_patches(list, units);
    }
    // Syllables are all of U+0800 up; the table's values not all.
    if (count == 16 && all_syllables) {
        write_three_byte_sequences(units, k, c.out);
        c.out += 48;
    } else {
        const packed_sequences p = pack_sequences<false>(units, 0xFFFFu << count, k);
        c.out += write_sequences(&p, 1, c.out);
    }
    c.in += 2 * count;
    return count == 16;
}

// 32 bytes of ASCII and two-byte codes: each position taken as an ASCII byte
// or as the lead byte of a syllable, symbols and Hanja looked up one by one;
// every position's UTF-8 written, none for a trail byte. Converts up to the
// first character that the character step must see, or that is left over;
// true when that is all.
template <bool StopAtNul>
ICV_ALWAYS_INLINE bool mixed_window(cursor &c, window_constants &k, __m256i v, uint32_t high) {
    const uint32_t leads = lead_bytes(high);
    uint32_t starts = ~(leads << 1);  // every byte that is no trail
    // Lead bytes from 0xD4 up are never syllables: the table characters (a
    // Hanja in prose) are looked up first, so that their loads overlap the
    // lane arithmetic.
    const uint32_t table_leads =
        leads & static_cast<uint32_t>(_mm256_movemask_epi8(
                    _mm256_cmpeq_epi8(_mm256_max_epu8(v, (__m256i)k.table_leads_first), v)));
    patches list;
    uint32_t looked_up = 0;
    if (table_leads != 0 && __builtin_popcount(table_leads) <= MOST_UNCOVERED)
        looked_up = table_leads & ~patch_positions(c.in, table_leads, list);
    // Of the positions 2j and 2j + 1 at most one is a lead byte: lane j takes
    // the code that starts at the pair's lead byte, so that one 16-lane
    // syllable computation covers the window.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in + 1));
    const __m256i lead_at_even = even_lead_lanes(leads);
    const __m256i codes =
        _mm256_blendv_epi8(icv_fused::swap_bytes(next), icv_fused::swap_bytes(v), lead_at_even);
    u16x16 syllables, refused_lanes;
    hide(k);
    syllable_of_leads<L>((u16x16)codes, k.lanes, syllables, refused_lanes);
    uint32_t refused_positions =
        static_cast<uint32_t>(_mm256_movemask_epi8((__m256i)refused_lanes)) & leads;
    if constexpr (StopAtNul)
        refused_positions |= static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));

    size_t consumed = WINDOW + (leads >> 31);
    uint32_t refused = starts & refused_positions & ~looked_up;
    if (refused != 0 && __builtin_popcount(refused) <= MOST_UNCOVERED)
        refused = patch_positions(c.in, refused, list);
    if (refused != 0) {
        consumed = static_cast<unsigned>(__builtin_ctz(refused));
        starts &= (1u << consumed) - 1;
        if (starts == 0) return false;
    }
    // Lane j's value: that of its lead byte, at 2j or 2j + 1, if it has one.
    __m256i values = (__m256i)syllables;
    if (list.count != 0) values = apply_patches(list, values);
    const __m256i has_lead = _mm256_or_si256(lead_at_even, _mm256_srai_epi16(v, 15));
    // Syllables are all of U+0800 up; the table's values not all.
    if (refused == 0 && (list.count == 0 || !any_below_three_bytes(values, has_lead, k))) {
        c.out += write_ascii_and_three_byte_sequences(v, values, has_lead, leads, k, c.out);
    } else {
        // Each position's value: the lane's where it is a lead byte, the
        // byte itself otherwise (a trail byte's is left out).
        const __m256i even_units =
            _mm256_blendv_epi8(_mm256_and_si256(v, (__m256i)k.low_byte), values, lead_at_even);
        const __m256i odd_units =
            _mm256_blendv_epi8(_mm256_srli_epi16(v, 8), values, _mm256_srai_epi16(v, 15));
        const __m256i units_a = _mm256_unpacklo_epi16(even_units, odd_units);  // 0-7, 16-23
        const __m256i units_b = _mm256_unpackhi_epi16(even_units, odd_units);  // 8-15, 24-31
        const packed_sequences groups[2] = {
            pack_sequences<true>(_mm256_permute2x128_si256(units_a, units_b, 0x20),
                                 ~starts & 0xFFFF, k),
            pack_sequences<true>(_mm256_permute2x128_si256(units_a, units_b, 0x31), ~starts >> 16,
                                 k)};
        c.out += write_sequences(groups, 2, c.out);
    }
    c.in += consumed;
    return refused == 0;
}

// 32 bytes of ASCII, and the ASCII after them, 128 bytes a step, while the
// input and the room hold a step and it has no byte with the high bit set
// (nor a NUL of a one-shot conversion).
template <bool StopAtNul>
ICV_ALWAYS_INLINE void ascii_run(cursor &c, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.out), v);
    c.in += WINDOW;
    c.out += WINDOW;
    while (static_cast<size_t>(c.in_end - c.in) >= ASCII_STEP &&
           static_cast<size_t>(c.out_end - c.out) >= ASCII_STEP) {
        const __m256i *const in = reinterpret_cast<const __m256i *>(c.in);
        const __m256i v0 = _mm256_loadu_si256(in), v1 = _mm256_loadu_si256(in + 1);
        const __m256i v2 = _mm256_loadu_si256(in + 2), v3 = _mm256_loadu_si256(in + 3);
        __m256i stops = _mm256_or_si256(_mm256_or_si256(v0, v1), _mm256_or_si256(v2, v3));
        if constexpr (StopAtNul) {
            const __m256i least = _mm256_min_epu8(_mm256_min_epu8(v0, v1), _mm256_min_epu8(v2, v3));
            stops = _mm256_or_si256(stops, _mm256_cmpeq_epi8(least, _mm256_setzero_si256()));
        }
        if (_mm256_movemask_epi8(stops) != 0) return;
        __m256i *const out = reinterpret_cast<__m256i *>(c.out);
        _mm256_storeu_si256(out, v0);
        _mm256_storeu_si256(out + 1, v1);
        _mm256_storeu_si256(out + 2, v2);
        _mm256_storeu_si256(out + 3, v3);
        c.in += ASCII_STEP;
        c.out += ASCII_STEP;
    }
}

// Windows one after another while each converts all its characters and the
// next one fits; false when one stopped early.
template <bool StopAtNul>
ICV_ALWAYS_INLINE bool windows(cursor &c, window_constants &k) {
    do {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in));
        const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
        if (high == 0 && (!StopAtNul || _mm256_movemask_epi8(
                                            _mm256_cmpeq_epi8(v, _mm256_setzero_si256())) == 0)) {
            ascii_run<StopAtNul>(c, v);
        } else if ((high & 0x55555555u) == 0x55555555u) {
            // A lead byte at every even position: 16 two-byte codes.
            if (!pairs_window(c, k, v)) return false;
        } else if (!mixed_window<StopAtNul>(c, k, v, high)) {
            return false;
        }
    } while (window_fits_at(c));
    return true;
}

// Windows where they fit, characters one by one elsewhere, up to the first
// character that the character step must see.
template <bool StopAtNul>
ICV_ALWAYS_INLINE void convert_loop(cursor &c, window_constants &k) {
    icv_fused::window_schedule<WINDOW> schedule(c);
    while (c.out != c.out_end && c.in != c.in_end) {
        if (schedule.open(c) && window_fits_at(c)) {
            const unsigned char *const window_start = c.in;
            if (windows<StopAtNul>(c, k)) {
                schedule.window_done();
                continue;
            }
            schedule.window_stopped(c, window_start);
        }
        if (!convert_next(c)) break;
    }
}

// The cursor is copied in and out field by field, so that the loop keeps
// its own copy in registers: the output's byte stores could alias the
// caller's.
__attribute__((noinline)) void convert(cursor &caller) {
    cursor c = caller;
    // A copy of the lane constants on the stack, which the windows take as
    // memory operands: behind a pointer they could alias the output, and
    // every window would load them all again.
    window_constants k = WINDOW_CONSTANTS;
    hide(k);
    if (c.stop_at_nul)
        convert_loop<true>(c, k);
    else
        convert_loop<false>(c, k);
    caller.in = c.in;
    caller.out = c.out;
}

ICV_ALWAYS_INLINE void convert_call(conv_state *st, call_buffers *io) {
    cursor c;
    if (!begin(st, *io, c)) return;
    if (io->in_left < SMALL_CALL)
        convert_one_by_one(c);
    else
        convert(c);
    finish(*io, c);
}

}  // namespace
}  // namespace ICV_FUSED_WIDTH
}  // namespace johap92_utf8_fused

#endif
