// The AVX2 lanes that turn groups of sixteen UCS-2 units (16-bit lanes,
// host order) into Johab bytes: ASCII as it is, Hangul syllables and the
// user-defined area by the UCS-2BE -> JOHAP92 pair's lane arithmetic, the rest from the
// direct index by 32-bit gathers. A group converts up to its first unit the
// character step must see. For fused_avx2.cpp only (its flags).
#ifndef UTF8_JOHAP92_JOHAB_LANES_AVX2_H
#define UTF8_JOHAP92_JOHAB_LANES_AVX2_H

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "../fused_common.h"
#include "../ucs2be_johap92/fused_lanes.h"
#include "johab_codes.h"
#include "lane_data_avx2.h"

namespace utf8_johap92_fused {
namespace {
namespace avx2 {

// Unsigned a <= b in each 16-bit lane: all ones or 0.
template <unsigned B>
inline __m256i at_most(__m256i a) {
    return _mm256_cmpeq_epi16(_mm256_min_epu16(a, splat16<B>()), a);
}
// One bit per 16-bit lane of a lane mask.
inline uint32_t lane_bits(__m256i mask) {
    const __m128i packed =
        _mm_packs_epi16(_mm256_castsi256_si128(mask), _mm256_extracti128_si256(mask, 1));
    return static_cast<uint32_t>(_mm_movemask_epi8(packed));
}

// The UCS-2BE -> JOHAP92 pair's lane arithmetic for syllables and the
// user-defined area, on 256-bit lanes.
using johab_lanes = icv_fused::vector_lanes<32>;
inline const ucs2be_johap92_fused::lane_constants<johab_lanes> &johab_constants() {
    return icv_fused::opaque(ucs2be_johap92_fused::LANE_CONSTANTS<johab_lanes>);
}
// The Johab code of syllable number s, for s < 11172.
ICV_ALWAYS_INLINE __m256i syllable_codes(__m256i s) {
    return (__m256i)ucs2be_johap92_fused::syllable_codes<johab_lanes>((johab_lanes::u16)s,
                                                                      johab_constants());
}
// The Johab code of U+F700 + d, for d < 188.
ICV_ALWAYS_INLINE __m256i user_defined_codes(__m256i d) {
    return (__m256i)ucs2be_johap92_fused::user_defined_codes<johab_lanes>((johab_lanes::u16)d,
                                                                          johab_constants());
}

// The direct index's codes of the units of the lanes in `lanes` (up to the
// first the index lacks, where the group stops anyway), 0 in the others:
// looked up one by one, as the text that needs the index is mostly Hangul
// and ASCII with a few symbols or Hanja among them.
inline __m256i indexed_codes(__m256i units, uint32_t lanes) {
    alignas(32) uint16_t unit[16];
    alignas(32) uint16_t code[16] = {};
    _mm256_store_si256(reinterpret_cast<__m256i *>(unit), units);
    for (; lanes != 0; lanes &= lanes - 1) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(lanes));
        code[k] = johap92::reverse_indexed_code(unit[k]);
        if (code[k] == 0) break;
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(code));
}

// Byte shuffles that pack eight lanes of codes (host order, low byte first
// in memory) into Johab bytes: the low byte of a one-byte lane (bit k of the
// index set), the high byte and then the low byte of the others.
alignas(64) constexpr lane_shuffles PACK = make_lane_shuffles([](unsigned single, unsigned lane,
                                                                 uint8_t *&to) {
    if (!(single >> lane & 1)) *to++ = static_cast<uint8_t>(2 * lane + 1);
    *to++ = static_cast<uint8_t>(2 * lane);
});

// Output bytes of the first `lanes` lanes (up to 16), given which are one byte.
inline unsigned packed_bytes(uint32_t single, unsigned lanes) {
    return 2 * lanes - static_cast<unsigned>(__builtin_popcount(single & ((1u << lanes) - 1)));
}

// Converts the first n (1-16) units at `units` (16 readable) into Johab at
// out, which has room for 48 bytes; returns the units converted, which are
// fewer than n where one needs the character step. Writes no byte past
// what it converted.
template <bool StopAtNul>
inline unsigned convert_group(const uint16_t *units, unsigned n, unsigned char *&out) {
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(units));
    const __m256i s = _mm256_sub_epi16(u, splat16<(johap92::SYLLABLE_BASE)>());
    const __m256i syllable = at_most<SYLLABLE_COUNT - 1>(s);
    if (n == 16 && _mm256_movemask_epi8(syllable) == -1) {  // the bulk of Korean text
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                            icv_fused::swap_bytes(syllable_codes(s)));
        out += 32;
        return 16;
    }
    __m256i single = at_most<0x7F>(u);
    if (StopAtNul)
        single = _mm256_andnot_si256(_mm256_cmpeq_epi16(u, _mm256_setzero_si256()), single);
    __m256i code = _mm256_blendv_epi8(u, syllable_codes(s), syllable);
    __m256i converted = _mm256_or_si256(single, syllable);
    const uint32_t wanted = n == 16 ? 0xFFFF : (1u << n) - 1;
    uint32_t ok = lane_bits(converted);
    if ((ok & wanted) != wanted) {  // more than Hangul and ASCII
        const __m256i d = _mm256_sub_epi16(u, splat16<(johap92::USER_DEFINED_BASE)>());
        const __m256i user_defined = at_most<USER_DEFINED_COUNT - 1>(d);
        code = _mm256_blendv_epi8(code, user_defined_codes(d), user_defined);
        converted = _mm256_or_si256(converted, user_defined);
        // The index for the rest from U+0080 up, never for a byte-order mark.
        const __m256i table = indexed_codes(u, ~lane_bits(converted) & wanted);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i left_out = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi16(table, zero), at_most<0x7F>(u)),
            _mm256_or_si256(_mm256_cmpeq_epi16(u, splat16<(utf8::BOM)>()), converted));
        const __m256i found = _mm256_andnot_si256(left_out, _mm256_cmpeq_epi16(zero, zero));
        code = _mm256_blendv_epi8(code, table, found);
        ok = lane_bits(_mm256_or_si256(converted, found));
    }
    const unsigned count = static_cast<unsigned>(__builtin_ctz(~(ok & wanted)));
    const uint32_t ones = lane_bits(single);
    if (count == 16 && ones == 0) {  // symbols, Hanja, Hangul among them
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), icv_fused::swap_bytes(code));
        out += 32;
        return 16;
    }
    const __m256i shuffles = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.shuffle[ones & 0xFF]))),
        _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.shuffle[ones >> 8 & 0xFF])), 1);
    const __m256i packed = _mm256_shuffle_epi8(code, shuffles);
    const unsigned low_bytes = packed_bytes(ones, 8);
    if (count == 16) {
        // Whole halves stored; the 16 bytes past the output are put back.
        unsigned char *const end = out + packed_bytes(ones, 16);
        const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + low_bytes),
                         _mm256_extracti128_si256(packed, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
        out = end;
        return 16;
    }
    unsigned char buffer[32];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(buffer), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(buffer + low_bytes),
                     _mm256_extracti128_si256(packed, 1));
    const unsigned bytes = packed_bytes(ones, count);
    memcpy(out, buffer, bytes);
    out += bytes;
    return count;
}

}  // namespace avx2
}  // namespace
}  // namespace utf8_johap92_fused

#endif
