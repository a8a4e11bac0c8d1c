// The window lane policy of the AVX2 width (AVX2, POPCNT): the syllable
// fields tested one comparison at a time, table characters by 32-bit
// gathers from the direct index, lead-byte lanes as all-ones vectors, and the
// units of a mixed window gathered by shuffle tables. Included by the files
// compiled with the AVX2 width's flags.
#ifndef JOHAP92_UCS2BE_FUSED_AVX2_LANES_H
#define JOHAP92_UCS2BE_FUSED_AVX2_LANES_H

#include "fused_windows_256.h"

namespace johap92_ucs2be_fused {
namespace avx2 {
namespace {

// The direct index's places at 8 positions.
ICV_ALWAYS_INLINE L::u32 index_places(L::u32 at) {
    const __m256i words =
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(johap92::TABLE_INDEX), (__m256i)at, 2);
    return (L::u32)_mm256_and_si256(words, _mm256_set1_epi32(0xFFFF));
}

struct window_lanes {
    static ICV_ALWAYS_INLINE void syllable_of_leads(u16x16 code, const lane_constants<L> &k,
                                                    u16x16 &syllable, u16x16 &refused) {
        johap92_ucs2be_fused::syllable_of_leads<L>(code, k, syllable, refused);
    }

    static ICV_ALWAYS_INLINE void syllable_lanes(u16x16 code, const lane_constants<L> &k,
                                                 bool stop_at_nul, u16x16 &unit, u16x16 &refused) {
        johap92_ucs2be_fused::syllable_lanes<L>(code, k, stop_at_nul, unit, refused);
    }

    // The table's 16 codes as two groups of 8 on 32-bit lanes.
    static ICV_ALWAYS_INLINE void take_table(__m256i codes, __m256i &units, uint32_t &converted) {
        L::u32 low_values, low_ok, high_values, high_ok;
        table_lanes<L>((L::u32)_mm256_cvtepu16_epi32(_mm256_castsi256_si128(codes)), index_places,
                       low_values, low_ok);
        table_lanes<L>((L::u32)_mm256_cvtepu16_epi32(_mm256_extracti128_si256(codes, 1)),
                       index_places, high_values, high_ok);
        // Packing works within 16-byte halves; the permutation restores the order.
        const __m256i table_units = _mm256_permute4x64_epi64(
            _mm256_packus_epi32((__m256i)low_values, (__m256i)high_values), 0xD8);
        const __m256i table_ok =
            _mm256_permute4x64_epi64(_mm256_packs_epi32((__m256i)low_ok, (__m256i)high_ok), 0xD8);
        units = _mm256_blendv_epi8(units, table_units, table_ok);
        converted |= static_cast<uint32_t>(_mm256_movemask_epi8(table_ok));
    }

    using lead_lanes = __m256i;

    // All ones in each 16-bit lane j whose byte 2j is a lead byte (bit 2j of
    // leads): lanes 0-7 take the low half of leads, lanes 8-15 the high half,
    // and each tests its own bit.
    static ICV_ALWAYS_INLINE __m256i even_leads(uint32_t leads) {
        const __m256i halves =
            _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(leads)),
                                _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2,
                                                 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3));
        const __m256i bit =
            _mm256_setr_epi16(1 << 0, 1 << 2, 1 << 4, 1 << 6, 1 << 8, 1 << 10, 1 << 12, 1 << 14,
                              1 << 0, 1 << 2, 1 << 4, 1 << 6, 1 << 8, 1 << 10, 1 << 12, 1 << 14);
        return _mm256_cmpeq_epi16(_mm256_and_si256(halves, bit), bit);
    }

    static ICV_ALWAYS_INLINE __m256i blend(__m256i where, __m256i otherwise, __m256i there) {
        return _mm256_blendv_epi8(otherwise, there, where);
    }

    // Writes the unit of every position in starts, in order, and nothing
    // beyond: the pair's syllable where the position is its lead byte, the
    // ASCII byte otherwise (a trail byte's is never taken); interleaved back
    // into position order in the lane groups of the unpacks (positions 0-7,
    // 16-23 and 8-15, 24-31), and gathered group by group. Returns the number
    // of units.
    static ICV_ALWAYS_INLINE size_t store_starting_units(unsigned char *out, __m256i v, uint32_t,
                                                         __m256i lead_at_even, u16x16 syllables,
                                                         uint32_t starts) {
        const __m256i even_units = _mm256_blendv_epi8(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)),
                                                      (__m256i)syllables, lead_at_even);
        const __m256i odd_units = _mm256_blendv_epi8(_mm256_srli_epi16(v, 8), (__m256i)syllables,
                                                     _mm256_srai_epi16(v, 15));
        const __m256i unit_a = _mm256_unpacklo_epi16(even_units, odd_units);  // 0-7, 16-23
        const __m256i unit_b = _mm256_unpackhi_epi16(even_units, odd_units);  // 8-15, 24-31
        const uint32_t lanes[4] = {starts & 0xFF, starts >> 8 & 0xFF, starts >> 16 & 0xFF,
                                   starts >> 24};
        const __m256i gathered_a = _mm256_shuffle_epi8(unit_a, gather_shuffles(lanes[0], lanes[2]));
        const __m256i gathered_b = _mm256_shuffle_epi8(unit_b, gather_shuffles(lanes[1], lanes[3]));
        const __m128i parts[4] = {
            _mm256_castsi256_si128(gathered_a), _mm256_castsi256_si128(gathered_b),
            _mm256_extracti128_si256(gathered_a, 1), _mm256_extracti128_si256(gathered_b, 1)};
        const size_t units = static_cast<size_t>(__builtin_popcount(starts));
        unsigned char *const end = out + 2 * units;
        // The stores write whole vectors; the bytes past the last unit are put
        // back.
        const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
        for (unsigned g = 0; g < 4; ++g) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), parts[g]);
            out += 2 * static_cast<size_t>(__builtin_popcount(lanes[g]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
        return units;
    }
};

}  // namespace
}  // namespace avx2
}  // namespace johap92_ucs2be_fused

#endif
