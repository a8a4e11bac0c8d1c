// Read-only lane data of the AVX2 width: its constants and the generator of
// its byte-shuffle tables. The constants sit in one record reached through
// icv_fused::opaque, so that the loops take them as memory operands off one
// base register, where the optimiser would otherwise build each from an
// immediate again in every window for want of registers. A value must be in
// the lists below (a compile-time error says when it is not).
#ifndef UTF8_JOHAP92_LANE_DATA_AVX2_H
#define UTF8_JOHAP92_LANE_DATA_AVX2_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "../fused_common.h"
#include "johab_codes.h"

namespace utf8_johap92_fused {
namespace {
namespace avx2 {

constexpr uint16_t WORD_SPLATS[] = {
    johap92::SYLLABLE_BASE,
    SYLLABLE_COUNT - 1,
    0x7F,
    johap92::USER_DEFINED_BASE,
    USER_DEFINED_COUNT - 1,
    utf8::BOM,
    0x3F,
    0xF800,
    0xD800,
};
constexpr uint8_t BYTE_SPLATS[] = {0x0F, 0x3F, 0x60, 0x80, 0xC0, 0xE0, 0xEF, 0xF0};

template <typename T, size_t N>
constexpr size_t slot_of(const T (&values)[N], unsigned x) {
    for (size_t k = 0; k < N; ++k)
        if (values[k] == x) return k;
    return N;
}

struct splat_record {
    alignas(32) uint16_t words[sizeof WORD_SPLATS / 2][16];
    alignas(32) uint8_t bytes[sizeof BYTE_SPLATS][32];
};
constexpr splat_record make_splat_record() {
    splat_record r{};
    for (size_t k = 0; k < sizeof WORD_SPLATS / 2; ++k)
        for (uint16_t &lane : r.words[k]) lane = WORD_SPLATS[k];
    for (size_t k = 0; k < sizeof BYTE_SPLATS; ++k)
        for (uint8_t &lane : r.bytes[k]) lane = BYTE_SPLATS[k];
    return r;
}
alignas(64) constexpr splat_record SPLATS = make_splat_record();

inline __m256i load_aligned(const void *p) {
    return _mm256_load_si256(static_cast<const __m256i *>(p));
}
// X in every 16-bit lane, or in every byte.
template <unsigned X>
ICV_ALWAYS_INLINE __m256i splat16() {
    constexpr size_t slot = slot_of(WORD_SPLATS, X);
    static_assert(slot < sizeof WORD_SPLATS / 2, "add the value to WORD_SPLATS");
    return load_aligned(icv_fused::opaque(SPLATS).words[slot]);
}
template <unsigned X>
ICV_ALWAYS_INLINE __m256i splat8() {
    constexpr size_t slot = slot_of(BYTE_SPLATS, X);
    static_assert(slot < sizeof BYTE_SPLATS, "add the value to BYTE_SPLATS");
    return load_aligned(icv_fused::opaque(SPLATS).bytes[slot]);
}
template <unsigned X>
ICV_ALWAYS_INLINE __m128i splat8_128() {
    return _mm256_castsi256_si128(splat8<X>());
}

// ---- byte shuffles of eight 16-bit lanes ------------------------------------------------

// For each mask of eight lanes, the 16-byte shuffle that emit(mask, lane,
// to) writes lane by lane (the lane's bytes it keeps, in order); 0x80 (a
// zero byte) after them.
struct lane_shuffles {
    alignas(16) uint8_t shuffle[256][16];
};
template <typename Emit>
constexpr lane_shuffles make_lane_shuffles(Emit emit) {
    lane_shuffles t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        uint8_t *to = t.shuffle[mask];
        for (unsigned lane = 0; lane < 8; ++lane) emit(mask, lane, to);
        while (to != t.shuffle[mask] + 16) *to++ = 0x80;
    }
    return t;
}

}  // namespace avx2
}  // namespace
}  // namespace utf8_johap92_fused

#endif
