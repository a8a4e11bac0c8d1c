// The AVX2 width: 32 input bytes in one vector, table characters by 32-bit
// gathers from the direct index. Compiled with -mavx2 -mpopcnt (see
// modules/CMakeLists.txt); run only where the dispatch found both.
#include <immintrin.h>

#include "fused.h"
#include "fused_lanes.h"

namespace johap92_fused {
namespace avx2 {
namespace {

using L = lanes_32_bytes;
using u16x16 = L::u16;

// The lane constants, opaque to the optimiser once per call, so that the
// loop loads them instead of building each from an immediate in every window.
ICV_ALWAYS_INLINE void hide(lane_constants<L> &k) {
    u16x16 *const all[] = {&k.five_bits,  &k.final_gap,   &k.final_excluded, &k.initial_step,
                           &k.medial_step, &k.base,       &k.initial_low,    &k.initial_high,
                           &k.medial_low,  &k.medial_high, &k.medial_bits,   &k.final_high};
    for (u16x16 *v : all) asm("" : "+m"(*v));
}

ICV_ALWAYS_INLINE __m256i swap_bytes(__m256i v) {
    return _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
}

// The direct index's places at 8 positions.
ICV_ALWAYS_INLINE L::u32 index_places(L::u32 at) {
    const __m256i words = _mm256_i32gather_epi32(
        reinterpret_cast<const int *>(johap92::TABLE_INDEX), (__m256i)at, 2);
    return (L::u32)_mm256_and_si256(words, _mm256_set1_epi32(0xFFFF));
}

// The gather shuffles of two lane groups, one for each 16-byte half.
ICV_ALWAYS_INLINE __m256i gather_shuffles(uint32_t first, uint32_t second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(static_cast<const __m128i *>(gather_shuffle(first)))),
        _mm_load_si128(static_cast<const __m128i *>(gather_shuffle(second))), 1);
}

ICV_ALWAYS_INLINE void advance(cursor &c, size_t in_bytes, size_t units) {
    c.in += in_bytes;
    c.out += 2 * units;
    c.room -= units;
}

// 32 bytes that are 16 two-byte codes, as runs of Hangul, symbols and Hanja
// are: syllables by arithmetic, the table and user-defined area by gathers.
// Converts them up to the first that is neither; true when that is all.
ICV_ALWAYS_INLINE bool pairs_window(cursor &c, const lane_constants<L> &k, __m256i v) {
    const __m256i codes = swap_bytes(v);
    u16x16 syllables, syllable_ok;
    syllable_lanes<L>((u16x16)codes, k, false, syllables, syllable_ok);
    __m256i units = (__m256i)syllables;
    uint32_t converted = static_cast<uint32_t>(_mm256_movemask_epi8((__m256i)syllable_ok));
    if (converted != 0xFFFFFFFFu) {
        L::u32 low_values, low_ok, high_values, high_ok;
        table_lanes<L>((L::u32)_mm256_cvtepu16_epi32(_mm256_castsi256_si128(codes)), index_places,
                       low_values, low_ok);
        table_lanes<L>((L::u32)_mm256_cvtepu16_epi32(_mm256_extracti128_si256(codes, 1)),
                       index_places, high_values, high_ok);
        // Packing works within 16-byte halves; the permutation restores the order.
        const __m256i table_units = _mm256_permute4x64_epi64(
            _mm256_packus_epi32((__m256i)low_values, (__m256i)high_values), 0xD8);
        const __m256i table_ok = _mm256_permute4x64_epi64(
            _mm256_packs_epi32((__m256i)low_ok, (__m256i)high_ok), 0xD8);
        units = _mm256_blendv_epi8(units, table_units, table_ok);
        converted |= static_cast<uint32_t>(_mm256_movemask_epi8(table_ok));
        // The few the lanes miss (lone jamo) go by the scalar conversion.
        for (; converted != 0xFFFFFFFFu; converted |= 3u << 2 * (__builtin_ctz(~converted) / 2)) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(~converted)) / 2;
            const uint32_t u = uncovered_value(c, 2 * lane);
            if (u == 0) break;
            u16x16 patched = (u16x16)units;
            patched[lane] = static_cast<uint16_t>(u);
            units = (__m256i)patched;
        }
    }
    if (converted == 0xFFFFFFFFu) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.out), swap_bytes(units));
        advance(c, WINDOW, WINDOW / 2);
        return true;
    }
    const size_t count = static_cast<unsigned>(__builtin_ctz(~converted)) / 2;
    if (count == 0) return false;
    unsigned char *const end = c.out + 2 * count;
    // The store writes a whole vector; the bytes past the last unit are put
    // back, so that nothing beyond the output is touched.
    const __m256i beyond = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(end));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.out), swap_bytes(units));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(end), beyond);
    advance(c, 2 * count, count);
    return false;
}

// Converts the characters of the 32 bytes at the cursor up to the first one
// that the character step must see, or up to the first that the lanes do
// not cover when there are more of those than a few; true when that is all.
// The unpacks work within each 16-byte half, so the lane groups are
// positions 0-7, 16-23 and 8-15, 24-31.
ICV_ALWAYS_INLINE bool window(cursor &c, const lane_constants<L> &k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in));
    const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
    const __m256i zero = _mm256_setzero_si256();
    if (high == 0 && !(c.stop_at_nul && _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)))) {
        const __m256i low = _mm256_unpacklo_epi8(zero, v), upper = _mm256_unpackhi_epi8(zero, v);
        __m256i *out = reinterpret_cast<__m256i *>(c.out);
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(low, upper, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(low, upper, 0x31));
        advance(c, WINDOW, WINDOW);
        return true;
    }
    const uint32_t leads = lead_bytes(high);
    if (leads == 0x55555555u) return pairs_window(c, k, v);

    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in + 1));
    u16x16 unit_a, ok_a, unit_b, ok_b;  // a: positions 0-7, 16-23; b: 8-15, 24-31
    syllable_lanes<L>((u16x16)_mm256_unpacklo_epi8(next, v), k, c.stop_at_nul, unit_a, ok_a);
    syllable_lanes<L>((u16x16)_mm256_unpackhi_epi8(next, v), k, c.stop_at_nul, unit_b, ok_b);
    const uint32_t accepted = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_packs_epi16((__m256i)ok_a, (__m256i)ok_b)));

    uint32_t starts = ~(leads << 1);  // every byte that is no trail
    size_t consumed = WINDOW + (leads >> 31);
    uint32_t refused = starts & ~accepted;
    const bool patch = __builtin_popcount(refused) <= MOST_UNCOVERED;
    for (; patch && refused != 0; refused &= refused - 1) {
        const unsigned p = static_cast<unsigned>(__builtin_ctz(refused));
        const uint32_t u = uncovered_value(c, p);
        if (u == 0) break;
        const unsigned lane = (p & 7) | (p & 16) >> 1;
        ((p & 8) ? unit_b : unit_a)[lane] = static_cast<uint16_t>(u);
    }
    if (refused != 0) {
        consumed = static_cast<unsigned>(__builtin_ctz(refused));
        starts &= (1u << consumed) - 1;
        if (starts == 0) return false;
    }
    const uint32_t lanes[4] = {starts & 0xFF, starts >> 8 & 0xFF, starts >> 16 & 0xFF, starts >> 24};
    const __m256i gathered_a =
        _mm256_shuffle_epi8((__m256i)unit_a, gather_shuffles(lanes[0], lanes[2]));
    const __m256i gathered_b =
        _mm256_shuffle_epi8((__m256i)unit_b, gather_shuffles(lanes[1], lanes[3]));
    const __m128i parts[4] = {_mm256_castsi256_si128(gathered_a), _mm256_castsi256_si128(gathered_b),
                              _mm256_extracti128_si256(gathered_a, 1),
                              _mm256_extracti128_si256(gathered_b, 1)};
    const size_t units = static_cast<size_t>(__builtin_popcount(starts));
    unsigned char *const end = c.out + 2 * units;
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
    unsigned char *out = c.out;
    for (unsigned g = 0; g < 4; ++g) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), parts[g]);
        out += 2 * static_cast<size_t>(__builtin_popcount(lanes[g]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
    advance(c, consumed, units);
    return refused == 0;
}

cursor convert(cursor c) {
    lane_constants<L> k = make_lane_constants<L>();
    hide(k);
    return convert_with_windows(
        c, [&k](cursor &w) __attribute__((always_inline)) { return window(w, k); });
}

}  // namespace
}  // namespace avx2
}  // namespace johap92_fused

extern "C" void johap92_ucs2be_fused_convert_avx2(conv_state *st, char **inbuf,
                                                  size_t *inbytesleft, char **outbuf,
                                                  size_t *outbytesleft) {
    using namespace johap92_fused;
    cursor c;
    if (!begin(st, inbuf, inbytesleft, outbuf, outbytesleft, c)) return;
    if (*inbytesleft < SMALL_CALL)
        convert_one_by_one(c);
    else
        c = avx2::convert(c);
    finish(st, inbuf, inbytesleft, outbuf, outbytesleft, c);
}
