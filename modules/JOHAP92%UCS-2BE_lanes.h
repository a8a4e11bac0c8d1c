// Lane arithmetic of the pair's vector windows on x86: the Hangul syllable
// formula on 16-bit lanes, in every vector width, the table search on 32-bit
// lanes, the lead bytes of a window, and the shuffles that gather the
// characters' lanes.
#ifndef JOHAP92_UCS2BE_LANES_H
#define JOHAP92_UCS2BE_LANES_H

#include <immintrin.h>

#include "JOHAP92%UCS-2BE_plain.h"

namespace johap92_windows {

// Shuffles that gather the selected 16-bit lanes of 16 bytes to the front,
// each high byte first.
constexpr johap92_plain::const_table<uint8_t, 256 * 16> make_gather_shuffles() {
    johap92_plain::const_table<uint8_t, 256 * 16> t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned j = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (!(mask >> lane & 1)) continue;
            t.value[mask * 16 + j++] = static_cast<uint8_t>(2 * lane + 1);
            t.value[mask * 16 + j++] = static_cast<uint8_t>(2 * lane);
        }
        while (j < 16) t.value[mask * 16 + j++] = 0x80;
    }
    return t;
}
constexpr auto GATHER_SHUFFLE = make_gather_shuffles();

inline const void *gather_shuffle(uint32_t lanes) { return &GATHER_SHUFFLE.value[lanes * 16]; }

// Lead bytes among the bytes with the high bit set (bit p for byte p): the
// first of each run is a lead byte, and in a run leads and trails alternate.
inline uint32_t lead_bytes(uint32_t high) {
    const uint32_t run_starts = high & ~(high << 1);
    // Adding a run's start bit clears a run that starts at an even position.
    const uint32_t odd_runs = (high + (run_starts & 0x55555555u)) & high;
    const uint32_t even_runs = high & ~odd_runs;
    return (even_runs & 0x55555555u) | (odd_runs & 0xAAAAAAAAu);
}

typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef int16_t s16x8 __attribute__((vector_size(16)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
typedef int16_t s16x16 __attribute__((vector_size(32)));

// The vector constants of the lane arithmetic. They are made opaque to the
// optimiser once per call, so that the loop loads them instead of building
// each from an immediate in every window.
template <typename U>
struct lane_constants {
    U five_bits, final_gap, final_excluded, initial_step, medial_step, base, initial_low,
        initial_high, medial_low, medial_high, medial_bits, final_high;
};

template <typename U>
__attribute__((always_inline)) inline void opaque(U &v) {
    asm("" : "+m"(v));
}

template <typename U>
__attribute__((always_inline)) inline void make_lane_constants(lane_constants<U> &k) {
    const U one = U{} + 1;
    k = {one * 31, one * 17, one * 18, one * 588, one * 28,
         // 0xAC00 - 0x22 * 588 - 3 * 28 - 1: the offsets of the three fields below
         one * static_cast<uint16_t>(johap92::SYLLABLE_BASE - 0x22 * 588 - 3 * 28 - 1),
         one * 0x21, one * 0x35, one * 2, one * 24, one * 6, one * 29};
    U *const all[] = {&k.five_bits,  &k.final_gap,   &k.final_excluded, &k.initial_step,
                      &k.medial_step, &k.base,       &k.initial_low,    &k.initial_high,
                      &k.medial_low,  &k.medial_high, &k.medial_bits,   &k.final_high};
    for (U *v : all) opaque(*v);
}

// The code that would start at each lane's position, taken as a lead byte
// (Hangul syllable) or as an ASCII byte; ok is all ones where it is one of
// them. Only well-formed syllables pass, by the encoding's field values:
// initial t - 0x20 in 2-20; medial m in 3-7, 10-15, 18-23, 26-29, which is
// medial = m - 2 * (m / 8) in 3-23 with m % 8 not 0 or 1; final f in 1-17,
// 19-29, which is final = f - (f > 17) in 1-28 with f not 18. The syllable
// is 0xAC00 + (t - 0x22) * 588 + (medial - 3) * 28 + (final - 1).
template <typename U, typename S>
__attribute__((always_inline)) inline void convert_lanes(const U &code,
                                                          const lane_constants<U> &k,
                                                          bool stop_at_nul, U &unit, U &ok) {
    const U t = code >> 10;
    const U m = (code >> 5) & k.five_bits;
    const U f = code & k.five_bits;
    const U medial = m - ((m >> 3) << 1);
    const U final = f + (U)((S)f > (S)k.final_gap);
    const U syllable = t * k.initial_step + medial * k.medial_step + final + k.base;
    const S fields_ok = ((S)t > (S)k.initial_low) & ((S)t < (S)k.initial_high) &
                        ((S)medial > (S)k.medial_low) & ((S)medial < (S)k.medial_high) &
                        ((S)(m & k.medial_bits) != 0) & ((S)final > 0) &
                        ((S)final < (S)k.final_high) & ((S)f != (S)k.final_excluded);
    const S lead = (S)code < 0;
    const U ascii = code >> 8;
    unit = (U)((lead & (S)syllable) | (~lead & (S)ascii));
    S accepted = fields_ok | ~lead;
    if (stop_at_nul) accepted &= ~((S)ascii == 0);
    ok = (U)accepted;
}

// ---- symbols and Hanja on 32-bit lanes ---------------------------------------------

#define ICV_AVX2 __attribute__((target("avx2,popcnt")))

static_assert(sizeof(njh2utf_entry) == 8);

constexpr unsigned SYMBOL_ROWS = 12;
constexpr int FIRST_HANJA_ENTRY =
    johap92_plain::ROW_BLOCK[johap92_plain::row_index(johap92_plain::FIRST_HANJA_LEAD, 0)].first;

// One byte of each symbol row's block (part 0: first entry's low byte, 1: its
// high byte, 2: count), for byte shuffles.
constexpr johap92_plain::const_table<uint8_t, 16> symbol_row_bytes(unsigned part) {
    johap92_plain::const_table<uint8_t, 16> t{};
    for (unsigned r = 0; r < SYMBOL_ROWS; ++r) {
        const johap92_plain::row_block b =
            johap92_plain::ROW_BLOCK[johap92_plain::row_index(
                johap92_plain::FIRST_SYMBOL_LEAD + r / 2, r % 2 ? 0xA1 : 0x31)];
        t.value[r] = static_cast<uint8_t>(part == 0 ? b.first : part == 1 ? b.first >> 8 : b.count);
    }
    return t;
}
constexpr auto SYMBOL_ROW_FIRST_LOW = symbol_row_bytes(0);
constexpr auto SYMBOL_ROW_FIRST_HIGH = symbol_row_bytes(1);
constexpr auto SYMBOL_ROW_COUNT = symbol_row_bytes(2);

ICV_AVX2 inline __m256i load_row_bytes(const johap92_plain::const_table<uint8_t, 16> &t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t.value)));
}

// The table values of 8 two-byte codes, looked up where the row layout puts
// them, as the scalar search's first probe does, and checked against the
// entry's code; ok is all ones where found. Codes that stand elsewhere in
// their row (after a gap) are not found here.
ICV_AVX2 inline void table_lanes_avx2(__m256i code, __m256i &value, __m256i &ok) {
    const __m256i trail = _mm256_and_si256(code, _mm256_set1_epi32(0xFF));
    const __m256i lead = _mm256_srli_epi32(code, 8);
    const __m256i upper = _mm256_cmpgt_epi32(trail, _mm256_set1_epi32(0xA0));  // second row
    // Hanja rows are full and in order; the twelve symbol rows come from
    // their row blocks, looked up by byte shuffles.
    const __m256i hanja = _mm256_and_si256(_mm256_cmpgt_epi32(lead, _mm256_set1_epi32(0xDF)),
                                           _mm256_cmpgt_epi32(_mm256_set1_epi32(0xFA), lead));
    const __m256i symbol = _mm256_and_si256(_mm256_cmpgt_epi32(lead, _mm256_set1_epi32(0xD8)),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi32(0xDF), lead));
    const __m256i symbol_row = _mm256_sub_epi32(
        _mm256_slli_epi32(_mm256_sub_epi32(lead, _mm256_set1_epi32(0xD9)), 1), upper);
    // Byte 0 of each 32-bit lane indexes the tables; the other bytes give 0.
    const __m256i index = _mm256_or_si256(
        _mm256_blendv_epi8(_mm256_set1_epi32(0x80), symbol_row, symbol),
        _mm256_set1_epi32(static_cast<int>(0x80808000u)));
    const __m256i symbol_first = _mm256_or_si256(
        _mm256_shuffle_epi8(load_row_bytes(SYMBOL_ROW_FIRST_LOW), index),
        _mm256_slli_epi32(_mm256_shuffle_epi8(load_row_bytes(SYMBOL_ROW_FIRST_HIGH), index), 8));
    const __m256i symbol_count = _mm256_shuffle_epi8(load_row_bytes(SYMBOL_ROW_COUNT), index);
    const __m256i hanja_first = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(FIRST_HANJA_ENTRY),
                         _mm256_mullo_epi32(_mm256_sub_epi32(lead, _mm256_set1_epi32(0xE0)),
                                            _mm256_set1_epi32(2 * johap92_plain::ROW_PLACES))),
        _mm256_and_si256(upper, _mm256_set1_epi32(johap92_plain::ROW_PLACES)));
    const __m256i first = _mm256_blendv_epi8(symbol_first, hanja_first, hanja);
    const __m256i count = _mm256_blendv_epi8(
        symbol_count, _mm256_set1_epi32(johap92_plain::ROW_PLACES), hanja);
    // The trail byte's place in its row: 0x31-0x7E and 0x91-0xA0, or 0xA1-0xFE.
    const __m256i in_low = _mm256_and_si256(_mm256_cmpgt_epi32(trail, _mm256_set1_epi32(0x30)),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7F), trail));
    const __m256i in_middle = _mm256_andnot_si256(
        upper, _mm256_cmpgt_epi32(trail, _mm256_set1_epi32(0x90)));
    const __m256i in_upper = _mm256_andnot_si256(_mm256_cmpeq_epi32(trail, _mm256_set1_epi32(0xFF)),
                                                 upper);
    const __m256i place = _mm256_sub_epi32(
        trail, _mm256_or_si256(
                   _mm256_or_si256(_mm256_and_si256(in_low, _mm256_set1_epi32(0x31)),
                                   _mm256_and_si256(in_middle, _mm256_set1_epi32(0x43))),
                   _mm256_and_si256(in_upper, _mm256_set1_epi32(0xA1))));
    const __m256i valid = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(count, _mm256_setzero_si256()),
        _mm256_or_si256(_mm256_or_si256(in_low, in_middle), in_upper));
    const __m256i last = _mm256_sub_epi32(count, _mm256_set1_epi32(1));
    const __m256i at =
        _mm256_and_si256(valid, _mm256_add_epi32(first, _mm256_min_epi32(place, last)));
    // Whole entries, four at a time, then their codes and values apart.
    const long long *const entries = reinterpret_cast<const long long *>(njh2utf_tbl);
    const __m256 first_four =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(entries, _mm256_castsi256_si128(at), 8));
    const __m256 last_four =
        _mm256_castsi256_ps(_mm256_i32gather_epi64(entries, _mm256_extracti128_si256(at, 1), 8));
    const __m256i johab = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(first_four, last_four, 0x88)), 0xD8);
    value = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(first_four, last_four, 0xDD)), 0xD8);
    // A UCS-2 code unit: below 0xFFFE and no surrogate.
    const __m256i fits = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(_mm256_srli_epi32(value, 11), _mm256_set1_epi32(0xD800 >> 11)),
        _mm256_cmpgt_epi32(_mm256_set1_epi32(0xFFFE), value));
    ok = _mm256_and_si256(_mm256_and_si256(valid, fits), _mm256_cmpeq_epi32(johab, code));
}

}  // namespace johap92_windows

#endif
