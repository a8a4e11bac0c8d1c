// The 32-byte width of the pair's fused converter: windows of 16 units (32
// input bytes) in one vector of sixteen lanes, ASCII and two-byte runs
// stored whole, mixed text packed by byte shuffles, the table's characters
// looked up in the direct index by 32-bit gathers. Compiled with -mavx2
// -mpopcnt.
#include "fused.h"

#if defined(__x86_64__) || defined(__i386__)
#if !defined(__AVX2__) || !defined(__POPCNT__)
#error "this unit needs -mavx2 -mpopcnt"
#endif

#include <immintrin.h>

#include "fused_lanes.h"

namespace avx2 {

using ucs2be_johap92_fused::cursor;
using ucs2be_johap92_fused::PACK_SHUFFLE;

struct lanes {
    using vec = __m256i;
    static vec splat(unsigned x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static vec add(vec a, vec b) { return _mm256_add_epi16(a, b); }
    static vec sub(vec a, vec b) { return _mm256_sub_epi16(a, b); }
    static vec mullo(vec a, vec b) { return _mm256_mullo_epi16(a, b); }
    static vec mulhi(vec a, vec b) { return _mm256_mulhi_epu16(a, b); }
    static vec shl(vec a, int n) { return _mm256_slli_epi16(a, n); }
    static vec shr(vec a, int n) { return _mm256_srli_epi16(a, n); }
    static vec band(vec a, vec b) { return _mm256_and_si256(a, b); }
    static vec bor(vec a, vec b) { return _mm256_or_si256(a, b); }
    static vec select(vec m, vec a, vec b) { return _mm256_blendv_epi8(b, a, m); }
    static vec gt(vec a, vec b) { return _mm256_cmpgt_epi16(a, b); }
    static vec eq(vec a, vec b) { return _mm256_cmpeq_epi16(a, b); }
    static vec le_u(vec a, vec b) { return _mm256_cmpeq_epi16(_mm256_max_epu16(a, b), b); }
};
using unit_lanes = ucs2be_johap92_fused::unit_lanes<lanes>;

using ucs2be_johap92_fused::WINDOW_INPUT;

inline __m128i load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
inline void store(unsigned char *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
inline __m256i load_vector(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
inline void store_vector(unsigned char *p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}
inline __m256i swap_bytes(__m256i v) {
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                          0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    return _mm256_shuffle_epi8(v, swap);
}
inline uint32_t lane_bits(__m256i mask) {  // one bit per 16-bit lane
    const __m128i packed =
        _mm_packs_epi16(_mm256_castsi256_si128(mask), _mm256_extracti128_si256(mask, 1));
    return static_cast<uint32_t>(_mm_movemask_epi8(packed));
}

// The index's codes of eight units in 32-bit lanes, 0 where it has none.
inline __m256i indexed_codes(__m256i units) {
    using namespace ucs2be_johap92_fused;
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

// A window in one vector of sixteen lanes; the table's characters looked
// up by gathers.
struct window_lanes {
    using units = __m256i;
    using half = __m128i;
    struct converted {
        __m256i code, ok_lanes;
        uint32_t ok, single;
    };
    struct halves {
        __m128i low, high;
    };

    static units load_units(const unsigned char *p) { return swap_bytes(load_vector(p)); }
    static bool ascii_only(units u, bool stop_at_nul) {
        return _mm256_testz_si256(u, lanes::splat(0xFF80)) &&
               !(stop_at_nul && lane_bits(_mm256_cmpeq_epi16(u, _mm256_setzero_si256())));
    }
    static void store_ascii(unsigned char *out, units u) {
        store(out, _mm_packus_epi16(_mm256_castsi256_si128(u), _mm256_extracti128_si256(u, 1)));
    }
    static units syllable_numbers(units u) { return unit_lanes::syllable_numbers(u); }
    static bool all_syllables(units s) {
        return _mm256_movemask_epi8(unit_lanes::syllables(s)) == -1;
    }
    static units syllable_codes(units s) { return unit_lanes::syllable_codes(s); }
    static void store_codes(unsigned char *out, units v) { store_vector(out, swap_bytes(v)); }
    static converted convert(units u, bool stop_at_nul) {
        const unit_lanes::result r = unit_lanes::convert(u, stop_at_nul);
        return {r.code, r.ok, lane_bits(r.ok), lane_bits(r.single)};
    }
    static void add_table_codes(units u, converted &r) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i table = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(
                indexed_codes(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(u))),
                indexed_codes(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(u, 1)))),
            0xD8);
        const __m256i found =
            _mm256_andnot_si256(_mm256_or_si256(r.ok_lanes, _mm256_cmpeq_epi16(table, zero)),
                                _mm256_cmpeq_epi16(zero, zero));
        r.code = _mm256_blendv_epi8(r.code, table, found);
        r.ok |= lane_bits(found);
    }
    static halves pack(units code, uint32_t single) {
        const __m256i shuffles = _mm256_inserti128_si256(
            _mm256_castsi128_si256(load(&PACK_SHUFFLE.value[(single & 0xFF) * 16])),
            load(&PACK_SHUFFLE.value[(single >> 8) * 16]), 1);
        const __m256i packed = _mm256_shuffle_epi8(code, shuffles);
        return {_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1)};
    }
    static half load_half(const unsigned char *p) { return load(p); }
    static void store_half(unsigned char *p, half h) { store(p, h); }

    // Runs of Hangul, the bulk of Korean text, two vectors at a time, up to
    // the first pair of vectors that holds anything else.
    static void hangul_run(cursor &c) {
        while (static_cast<size_t>(c.in_end - c.in) >= 2 * WINDOW_INPUT &&
               static_cast<size_t>(c.out_end - c.out) >= 2 * WINDOW_INPUT) {
            const __m256i s0 = syllable_numbers(load_units(c.in));
            const __m256i s1 = syllable_numbers(load_units(c.in + WINDOW_INPUT));
            if (!_mm256_testc_si256(
                    _mm256_and_si256(unit_lanes::syllables(s0), unit_lanes::syllables(s1)),
                    _mm256_cmpeq_epi16(s0, s0)))
                return;
            store_codes(c.out, syllable_codes(s0));
            store_codes(c.out + WINDOW_INPUT, syllable_codes(s1));
            c.in += 2 * WINDOW_INPUT;
            c.out += 2 * WINDOW_INPUT;
        }
    }
};

}  // namespace avx2

extern "C" void ucs2be_johap92_fused_avx2(conv_state *st, call_buffers *io) {
    ucs2be_johap92_fused::fused_call(st, io,
                                     ucs2be_johap92_fused::convert_windows<avx2::window_lanes>);
}

#else  // no such instruction set: the scalar width

extern "C" void ucs2be_johap92_fused_avx2(conv_state *st, call_buffers *io) {
    ucs2be_johap92_fused_scalar(st, io);
}

#endif
