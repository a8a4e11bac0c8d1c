// The vector widths of JOHAP92 -> UTF-8 in one pass, from Johab bytes
// straight to UTF-8 bytes: 32-byte windows in 256-bit vectors. A window of
// ASCII is copied (and the run after it, 128 bytes a step); a window of
// sixteen two-byte codes computes their syllables in 16-bit lanes, takes
// the table by gathers when many of them are symbols or Hanja, and writes
// three-byte sequences by fixed shuffles when all are U+0800 up; a window
// of both takes each byte position as an ASCII byte or a lead byte and
// writes every position's UTF-8 (none for a trail byte) by shuffles chosen
// from the sequences' lengths. The few characters the lanes do not cover
// (a symbol, Hanja or lone jamo among others) are looked up one by one and
// put into the lanes; what the character step must see stops the window.
//
// Each width's file defines ICV_FUSED_WIDTH, the namespace of its copy, and
// includes this once under its own compiler flags.
#ifndef JOHAP92_UTF8_FUSED_WINDOWS_256_H
#define JOHAP92_UTF8_FUSED_WINDOWS_256_H

#include <immintrin.h>

#include "../johap92_ucs2be/fused_lanes.h"
#include "fused.h"
#include "fused_scalar.h"

namespace johap92_utf8_fused {
namespace ICV_FUSED_WIDTH {
namespace {

using L = johap92_ucs2be_fused::lanes_32_bytes;
using u16x16 = L::u16;
using johap92_ucs2be_fused::lane_constants;
using johap92_ucs2be_fused::lead_bytes;
using johap92_ucs2be_fused::syllable_of_leads;
using johap92_ucs2be_fused::two_byte_value;

// What the windows compare and combine with, in one record: the syllable
// lanes' constants and the UTF-8 bytes'.
struct window_constants {
    lane_constants<L> lanes;
    u16x16 low6, continuation, two_byte_lead, three_byte_lead, low_byte, ascii_last, two_byte_last,
        table_leads_first;
};
constexpr window_constants make_window_constants() {
    auto all = [](unsigned v) { return (u16x16)(u16x16{} + static_cast<uint16_t>(v)); };
    return {.lanes = johap92_ucs2be_fused::make_lane_constants<L>(),
            .low6 = all(0x3F),
            .continuation = all(0x80),
            .two_byte_lead = all(0xC0),
            .three_byte_lead = all(0xE0),
            .low_byte = all(0xFF),
            .ascii_last = all(0x7F),
            .two_byte_last = all(0x7FF),
            // Lead bytes from 0xD4 up are never syllables.
            .table_leads_first = all(0xD4D4)};
}
alignas(32) constexpr window_constants WINDOW_CONSTANTS = make_window_constants();

// The copy of the constants opaque to the optimiser, lane by lane: hidden
// at each window, they are taken there as memory operands, not kept in
// registers that the loop then spills.
template <typename Lane>
ICV_ALWAYS_INLINE void hide_one(Lane &lane) {
    asm("" : "+m"(lane));
}
template <typename... Lanes>
ICV_ALWAYS_INLINE void hide_each(Lanes &...lanes) {
    (hide_one(lanes), ...);
}
ICV_ALWAYS_INLINE void hide(window_constants &w) {
    lane_constants<L> &k = w.lanes;
    hide_each(k.five_bits, k.final_gap, k.final_excluded, k.initial_step, k.medial_step, k.base,
              k.initial_first, k.initial_last, k.medial_first, k.medial_last, k.medial_bits,
              k.final_first, k.final_last, w.low6, w.continuation, w.two_byte_lead,
              w.three_byte_lead, w.low_byte, w.ascii_last, w.two_byte_last, w.table_leads_first);
}

// ---- UTF-8 of sixteen 16-bit lanes ---------------------------------------------------------

// For four values, each in a 32-bit lane with its UTF-8 bytes in order from
// the low byte: the byte shuffle that packs those bytes together, and their
// number. Indexed by the values of two bytes or more (bits 0-3) and of three
// (bits 4-7); a value marked three but not two writes nothing (a trail
// byte's place, or one past where a window stops).
struct pack_table {
    alignas(16) uint8_t shuffle[256][16];
    uint8_t length[256];
};
constexpr unsigned packed_length(unsigned index, unsigned lane) {
    const bool two = index >> lane & 1, three = index >> (lane + 4) & 1;
    return two ? 2 + three : three ? 0 : 1;
}
constexpr pack_table make_pack_table() {
    pack_table t{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned at = 0;
        for (unsigned lane = 0; lane < 4; ++lane)
            for (unsigned b = 0; b < packed_length(index, lane); ++b)
                t.shuffle[index][at++] = static_cast<uint8_t>(4 * lane + b);
        t.length[index] = static_cast<uint8_t>(at);
        for (unsigned rest = at; rest < 16; ++rest) t.shuffle[index][rest] = 0x80;
    }
    return t;
}
alignas(64) constexpr pack_table PACK = make_pack_table();
constexpr unsigned ALL_THREE_BYTES = 0xFF;
constexpr unsigned WRITES_NOTHING = 0xF0;
static_assert(PACK.length[ALL_THREE_BYTES] == 12 && PACK.length[WRITES_NOTHING] == 0 &&
              PACK.length[0] == 4 && PACK.length[0x21] == 2 + 0 + 1 + 1);

// The UTF-8 bytes of each 16-bit lane's value (none a surrogate): the first
// two in one lane, the third in the other, for the unpacks below.
struct sequence_bytes {
    __m256i first_two, third;
};

ICV_ALWAYS_INLINE sequence_bytes three_byte_sequences(__m256i u, const window_constants &k) {
    const __m256i low6 = (__m256i)k.low6, cont = (__m256i)k.continuation;
    const __m256i first = _mm256_or_si256((__m256i)k.three_byte_lead, _mm256_srli_epi16(u, 12));
    const __m256i second = _mm256_or_si256(cont, _mm256_and_si256(_mm256_srli_epi16(u, 6), low6));
    return {_mm256_or_si256(first, _mm256_slli_epi16(second, 8)),
            _mm256_or_si256(cont, _mm256_and_si256(u, low6))};
}

// Sixteen values in UTF-8, packed in four groups of four lanes; the groups
// are stored one after another at the lengths given.
struct packed_sequences {
    __m256i units_0_3_and_8_11, units_4_7_and_12_15;
    unsigned length[4];  // of units 0-3, 4-7, 8-11 and 12-15
    unsigned total;
};

// Every lane's value (none a surrogate) in UTF-8, lanes in `skip` (bit k
// for lane k) left out; WithAscii false where no value is below U+0080.
template <bool WithAscii>
ICV_ALWAYS_INLINE packed_sequences pack_sequences(__m256i u, uint32_t skip,
                                                  const window_constants &k) {
    const __m256i low6 = (__m256i)k.low6, cont = (__m256i)k.continuation;
    const __m256i below_three =
        _mm256_cmpeq_epi16(_mm256_min_epu16(u, (__m256i)k.two_byte_last), u);
    const __m256i high = _mm256_srli_epi16(u, 6);
    const __m256i low = _mm256_and_si256(u, low6);
    __m256i first =
        _mm256_blendv_epi8(_mm256_or_si256((__m256i)k.three_byte_lead, _mm256_srli_epi16(u, 12)),
                           _mm256_or_si256((__m256i)k.two_byte_lead, high), below_three);
    __m256i ascii = _mm256_setzero_si256();
    if constexpr (WithAscii) {
        ascii = _mm256_cmpeq_epi16(_mm256_min_epu16(u, (__m256i)k.ascii_last), u);
        first = _mm256_blendv_epi8(first, u, ascii);
    }
    const __m256i second =
        _mm256_or_si256(cont, _mm256_blendv_epi8(_mm256_and_si256(high, low6), low, below_three));
    const __m256i first_two = _mm256_or_si256(first, _mm256_slli_epi16(second, 8));
    const __m256i third = _mm256_or_si256(cont, low);
    // Bits 0-7 and 16-23: lanes 0-7 and 8-15 of two bytes or more; bits
    // 8-15 and 24-31: of three; a skipped lane is three but not two.
    const uint32_t spread_skip = (skip & 0xFF) | (skip & 0xFF00) << 8;
    const uint32_t lengths =
        (~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(ascii, below_three))) &
         ~spread_skip) |
        spread_skip << 8;
    const unsigned index[4] = {(lengths & 0xF) | (lengths >> 4 & 0xF0),
                               (lengths >> 4 & 0xF) | (lengths >> 8 & 0xF0),
                               (lengths >> 16 & 0xF) | (lengths >> 20 & 0xF0),
                               (lengths >> 20 & 0xF) | (lengths >> 24 & 0xF0)};
    const auto shuffles = [](unsigned low_half, unsigned high_half) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.shuffle[low_half]))),
            _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.shuffle[high_half])), 1);
    };
    packed_sequences p;
    p.units_0_3_and_8_11 =
        _mm256_shuffle_epi8(_mm256_unpacklo_epi16(first_two, third), shuffles(index[0], index[2]));
    p.units_4_7_and_12_15 =
        _mm256_shuffle_epi8(_mm256_unpackhi_epi16(first_two, third), shuffles(index[1], index[3]));
    p.total = 0;
    for (unsigned g = 0; g < 4; ++g) p.total += p.length[g] = PACK.length[index[g]];
    return p;
}

// Stores the packed groups at out; 16 bytes past them may change.
ICV_ALWAYS_INLINE void store_sequences(const packed_sequences &p, unsigned char *out) {
    const __m128i groups[4] = {_mm256_castsi256_si128(p.units_0_3_and_8_11),
                               _mm256_castsi256_si128(p.units_4_7_and_12_15),
                               _mm256_extracti128_si256(p.units_0_3_and_8_11, 1),
                               _mm256_extracti128_si256(p.units_4_7_and_12_15, 1)};
    for (unsigned g = 0; g < 4; ++g) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), groups[g]);
        out += p.length[g];
    }
}

// Writes sixteen values of U+0800 up (none a surrogate) as UTF-8 at out:
// exactly 48 bytes, three stores of 16.
ICV_ALWAYS_INLINE void write_three_byte_sequences(__m256i u, const window_constants &k,
                                                  unsigned char *out) {
    const sequence_bytes s = three_byte_sequences(u, k);
    const __m256i pack = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.shuffle[ALL_THREE_BYTES])));
    // 12 bytes in each half: units 0-3 and 8-11, and 4-7 and 12-15.
    const __m256i a = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(s.first_two, s.third), pack);
    const __m256i b = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(s.first_two, s.third), pack);
    const __m128i u0 = _mm256_castsi256_si128(a), u4 = _mm256_castsi256_si128(b);
    const __m128i u8 = _mm256_extracti128_si256(a, 1), u12 = _mm256_extracti128_si256(b, 1);
    __m128i *const to = reinterpret_cast<__m128i *>(out);
    _mm_storeu_si128(to, _mm_or_si128(u0, _mm_slli_si128(u4, 12)));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_srli_si128(u4, 4), _mm_slli_si128(u8, 8)));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_srli_si128(u8, 8), _mm_slli_si128(u12, 4)));
}

// ---- ASCII and three-byte sequences by the byte pair ---------------------------------

// Each 16-bit lane j of a window holds positions 2j and 2j + 1, of which at
// most one is a lead byte. Its 32-bit form is [byte 2j, x, y, z]: x y z the
// UTF-8 of its lead byte's character where it has one, x the byte 2j + 1
// where not. It writes byte 0 where position 2j starts an ASCII character,
// byte 1 always, bytes 2 and 3 where it has a lead byte. For four lanes
// (8 positions): the shuffle that packs what they write, and its length;
// indexed by bit 2k (lane k's byte 0 written) and 2k + 1 (its lead byte).
constexpr pack_table make_pair_pack_table() {
    pack_table t{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned at = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            const bool ascii_first = index >> (2 * lane) & 1, lead = index >> (2 * lane + 1) & 1;
            if (ascii_first) t.shuffle[index][at++] = static_cast<uint8_t>(4 * lane);
            t.shuffle[index][at++] = static_cast<uint8_t>(4 * lane + 1);
            if (lead) {
                t.shuffle[index][at++] = static_cast<uint8_t>(4 * lane + 2);
                t.shuffle[index][at++] = static_cast<uint8_t>(4 * lane + 3);
            }
        }
        t.length[index] = static_cast<uint8_t>(at);
        for (unsigned rest = at; rest < 16; ++rest) t.shuffle[index][rest] = 0x80;
    }
    return t;
}
alignas(64) constexpr pack_table PAIR_PACK = make_pair_pack_table();
// Lane 0 two ASCII bytes, a lead byte and its trail, ASCII and a lead byte;
// the other lanes a trail and an ASCII byte.
static_assert(PAIR_PACK.length[0b01] == 2 + 3 * 1 && PAIR_PACK.length[0b10] == 3 + 3 * 1 &&
              PAIR_PACK.length[0b11] == 4 + 3 * 1 && PAIR_PACK.length[0xFF] == 16);

// Whether a lane with a lead byte (in has_lead) has a value below U+0800.
ICV_ALWAYS_INLINE bool any_below_three_bytes(__m256i values, __m256i has_lead,
                                             const window_constants &k) {
    return !_mm256_testz_si256(
        _mm256_cmpeq_epi16(_mm256_min_epu16(values, (__m256i)k.two_byte_last), values), has_lead);
}

// Writes a whole window of ASCII and lead bytes whose values are U+0800 up
// (lane j's in values where has_lead) at out, and puts back the bytes its
// stores change past the output; the bytes written.
ICV_ALWAYS_INLINE size_t write_ascii_and_three_byte_sequences(__m256i v, __m256i values,
                                                              __m256i has_lead, uint32_t leads,
                                                              const window_constants &k,
                                                              unsigned char *out) {
    const sequence_bytes s = three_byte_sequences(values, k);
    // [byte 2j, x] and [y, z] of every lane.
    const __m256i first =
        _mm256_blendv_epi8(v,
                           _mm256_or_si256(_mm256_and_si256(v, (__m256i)k.low_byte),
                                           _mm256_slli_epi16(s.first_two, 8)),
                           has_lead);
    const __m256i rest =
        _mm256_or_si256(_mm256_srli_epi16(s.first_two, 8), _mm256_slli_epi16(s.third, 8));
    // Bit 2j: position 2j starts an ASCII character; bit 2j + 1: lane j
    // has a lead byte. Byte g of it indexes lanes 4g to 4g + 3.
    const uint32_t ascii_at_even = ~(leads << 1) & ~leads & 0x55555555u;
    const uint32_t lane_leads = (leads | leads >> 1) & 0x55555555u;
    const uint32_t index = ascii_at_even | lane_leads << 1;
    const auto shuffles = [](unsigned low_half, unsigned high_half) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i *>(PAIR_PACK.shuffle[low_half]))),
            _mm_load_si128(reinterpret_cast<const __m128i *>(PAIR_PACK.shuffle[high_half])), 1);
    };
    const unsigned i0 = index & 0xFF, i1 = index >> 8 & 0xFF, i2 = index >> 16 & 0xFF,
                   i3 = index >> 24;
    // Lanes 0-3 and 8-11, and 4-7 and 12-15.
    const __m256i a = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(first, rest), shuffles(i0, i2));
    const __m256i b = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(first, rest), shuffles(i1, i3));
    const size_t l0 = PAIR_PACK.length[i0], l1 = PAIR_PACK.length[i1], l2 = PAIR_PACK.length[i2],
                 l3 = PAIR_PACK.length[i3];
    const size_t total = l0 + l1 + l2 + l3;
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + total));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(a));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + l0), _mm256_castsi256_si128(b));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + l0 + l1), _mm256_extracti128_si256(a, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + l0 + l1 + l2),
                     _mm256_extracti128_si256(b, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + total), beyond);
    return total;
}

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

// After a window that stopped early, characters go one by one for a stretch
// of bytes, longer after each such window in a row.
constexpr size_t FIRST_STRETCH = 32, LONGEST_STRETCH = 1024;

ICV_ALWAYS_INLINE bool window_fits_at(const cursor &c) {
    return static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
           static_cast<size_t>(c.out_end - c.out) >= WINDOW_ROOM;
}

class window_schedule {
public:
    explicit window_schedule(const cursor &c) : scalar_until_(c.in) {}
    ICV_ALWAYS_INLINE bool window_fits(const cursor &c) const {
        return c.in >= scalar_until_ && window_fits_at(c);
    }
    ICV_ALWAYS_INLINE void window_done() { stretch_ = FIRST_STRETCH; }
    // A window that stopped early after most of its bytes is no reason to
    // wait; one that got little done is.
    ICV_ALWAYS_INLINE void window_stopped(const cursor &c, const unsigned char *window_start) {
        if (static_cast<size_t>(c.in - window_start) >= WINDOW / 2) return;
        const size_t left = static_cast<size_t>(c.in_end - c.in);
        scalar_until_ = c.in + (left < stretch_ ? left : stretch_);
        if (stretch_ < LONGEST_STRETCH) stretch_ *= 2;
    }

private:
    const unsigned char *scalar_until_;
    size_t stretch_ = FIRST_STRETCH;
};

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
            table_lanes_16<johap92_ucs2be_fused::scalar_lanes>(
                static_cast<uint16_t>(lead << 8 | trail), load, value, ok);
            const uint32_t expected =
                lead >= johap92::USER_DEFINED_LEAD ? two_byte_value(lead, trail) : 0;
            if (ok != (expected != 0 ? 0xFFFF : 0) || (ok != 0 && value != expected)) return false;
        }
    }
    return true;
}
static_assert(table_lanes_agree(0x80, 0xAF));
static_assert(table_lanes_agree(0xB0, 0xD7));
static_assert(table_lanes_agree(0xD8, 0xE7));
static_assert(table_lanes_agree(0xE8, 0xF7));
static_assert(table_lanes_agree(0xF8, 0xFF));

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

// Writes packed groups at out and puts back the bytes their stores change
// past them; the bytes written.
ICV_ALWAYS_INLINE size_t write_sequences(const packed_sequences *groups, unsigned count,
                                         unsigned char *out) {
    size_t total = 0;
    for (unsigned k = 0; k < count; ++k) total += groups[k].total;
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + total));
    unsigned char *at = out;
    for (unsigned k = 0; k < count; ++k) {
        store_sequences(groups[k], at);
        at += groups[k].total;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + total), beyond);
    return total;
}

// ---- runs of symbols and Hanja, one by one -------------------------------------------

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
    window_schedule schedule(c);
    while (c.out != c.out_end && c.in != c.in_end) {
        if (schedule.window_fits(c)) {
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
