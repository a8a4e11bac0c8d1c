// UTF-8 of 16-bit lanes for the 256-bit widths of JOHAP92 -> UTF-8: the
// record of constants the windows take as memory operands, and the
// shuffles that pack each lane's sequence: for values of one to three
// bytes (a lane may write nothing), for sixteen three-byte sequences, and
// for the byte pairs of a window of ASCII and lead bytes.
//
// Included by fused_windows_256.h inside its width's namespace.
#ifndef JOHAP92_UTF8_FUSED_SEQUENCES_256_H
#define JOHAP92_UTF8_FUSED_SEQUENCES_256_H

#include <immintrin.h>

#include "../johap92_ucs2be/fused_lanes.h"

namespace johap92_utf8_fused {
namespace ICV_FUSED_WIDTH {
namespace {

using L = icv_fused::vector_lanes<32>;
using u16x16 = L::u16;
using johap92_ucs2be_fused::lane_constants;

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

}  // namespace
}  // namespace ICV_FUSED_WIDTH
}  // namespace johap92_utf8_fused

#endif
