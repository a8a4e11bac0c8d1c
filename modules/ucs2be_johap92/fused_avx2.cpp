// The 32-byte width of the pair's fused converter: windows of 16 units (32
// input bytes) in one vector of sixteen lanes, the table's characters
// looked up in the direct index by 32-bit gathers. Compiled with -mavx2
// -mpopcnt.
#include "fused.h"

#if !defined(__AVX2__) || !defined(__POPCNT__)
#error "this unit needs -mavx2 -mpopcnt"
#endif

#include <immintrin.h>

#include "fused_lanes.h"

// A namespace of the width's own name; the shared headers' code in it has
// internal linkage.
namespace ucs2be_johap92_fused {
namespace avx2 {

using icv_fused::swap_bytes;

// The index's codes of eight units in 32-bit lanes, 0 where it has none.
inline __m256i indexed_codes(__m256i units) {
    using namespace johap92;
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i page = _mm256_and_si256(
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(REVERSE_INDEX_PAGE),
                               _mm256_srli_epi32(units, REVERSE_INDEX_BLOCK_BITS), 2),
        low16);
    const __m256i at =
        _mm256_add_epi32(page, _mm256_and_si256(units, _mm256_set1_epi32(REVERSE_INDEX_BLOCK - 1)));
    return _mm256_and_si256(
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(REVERSE_INDEX_CODE), at, 2), low16);
}

struct window_lanes {
    using P = icv_fused::vector_lanes<32>;
    using U = P::u16;
    static constexpr unsigned VECTORS = 1;
    using units = window_units<window_lanes>;

    static U swap(U v) { return (U)swap_bytes((__m256i)v); }
    static bool none(U v) { return _mm256_testz_si256((__m256i)v, (__m256i)v); }
    static bool none_of(U v, U m) { return _mm256_testz_si256((__m256i)v, (__m256i)m); }
    static bool none_outside(const units &m, const units &w) {
        return _mm256_testc_si256((__m256i)m.v[0], (__m256i)w.v[0]);
    }
    static uint32_t lane_bits(const units &m) {
        const __m256i packed = _mm256_permute4x64_epi64(
            _mm256_packs_epi16((__m256i)m.v[0], _mm256_setzero_si256()), 0xD8);
        return static_cast<uint32_t>(_mm256_movemask_epi8(packed));
    }
    // One shuffle puts the mask of lanes 0-7 at bits 4-11 of the byte mask,
    // that of lanes 8-15 at bits 20-27: each half's row offset as it stands.
    static pack_layout layout(const units &single) {
        const __m256i to_bits_4_to_11 =
            _mm256_setr_epi8(-1, -1, -1, -1, 0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1,  //
                             -1, -1, -1, -1, 0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1);
        const uint32_t bits = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_shuffle_epi8((__m256i)single.v[0], to_bits_4_to_11)));
        return {bits & 0xFFFF, bits >> 16};
    }
    // The low bytes of the units, in order, in the low half.
    static __m256i narrowed(const units &a, const units &b) {
        return _mm256_permute4x64_epi64(
            _mm256_packus_epi16((__m256i)(a.v[0] >> 8), (__m256i)(b.v[0] >> 8)), 0xD8);
    }
    static void narrow(unsigned char *out, const units &raw) {
        const __m256i odd = (__m256i)(raw.v[0] >> 8);
        store<__m128i>(
            out, _mm_packus_epi16(_mm256_castsi256_si128(odd), _mm256_extracti128_si256(odd, 1)));
    }
    static void narrow_two(unsigned char *out, const units &a, const units &b) {
        store(out, narrowed(a, b));
    }
    static void pack(unsigned char *out, const units &code, const pack_layout &layout,
                     unsigned low_bytes) {
        const __m256i shuffles =
            _mm256_inserti128_si256(_mm256_castsi128_si256(load<__m128i>(layout.low_row())),
                                    load<__m128i>(layout.high_row()), 1);
        const __m256i packed = _mm256_shuffle_epi8((__m256i)code.v[0], shuffles);
        store<__m128i>(out, _mm256_castsi256_si128(packed));
        store<__m128i>(out + low_bytes, _mm256_extracti128_si256(packed, 1));
    }
    static void add_table_codes(const units &u, units &code, const units &ok, uint32_t &ok_bits) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i units16 = (__m256i)u.v[0];
        const __m256i table = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(
                indexed_codes(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(units16))),
                indexed_codes(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(units16, 1)))),
            0xD8);
        const __m256i found =
            _mm256_andnot_si256(_mm256_or_si256((__m256i)ok.v[0], _mm256_cmpeq_epi16(table, zero)),
                                _mm256_cmpeq_epi16(zero, zero));
        code.v[0] = (U)_mm256_blendv_epi8((__m256i)code.v[0], table, found);
        ok_bits |= lane_bits({{(U)found}});
    }
};

}  // namespace avx2
}  // namespace ucs2be_johap92_fused

extern "C" void ucs2be_johap92_fused_avx2(conv_state *st, call_buffers *io) {
    icv_fused::fused_call<ucs2be_johap92_fused::cursor>(
        st, io, ucs2be_johap92_fused::convert_windows<ucs2be_johap92_fused::avx2::window_lanes>);
}
