// The SSSE3 width: 32 input bytes in two 16-byte vectors; table characters
// are patched in one by one from the direct index. Compiled with -mssse3
// -mpopcnt (see modules/CMakeLists.txt); run only where the dispatch found
// both.
#include <immintrin.h>

#include "fused.h"
#include "fused_lanes.h"

namespace johap92_ucs2be_fused {
namespace ssse3 {
namespace {

using L = icv_fused::vector_lanes<16>;
using u16x8 = L::u16;

ICV_ALWAYS_INLINE bool ascii_window(cursor &c, __m128i v0, __m128i v1) {
    const __m128i zero = _mm_setzero_si128();
    if (c.stop_at_nul &&
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v0, zero), _mm_cmpeq_epi8(v1, zero))))
        return false;
    __m128i *out = reinterpret_cast<__m128i *>(c.out);
    _mm_storeu_si128(out, _mm_unpacklo_epi8(zero, v0));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(zero, v0));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi8(zero, v1));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi8(zero, v1));
    advance(c, WINDOW, WINDOW);
    return true;
}

// 32 bytes that are 16 two-byte codes, each lane a lead byte and its trail:
// converted whole when all are syllables, as a run of Hangul text is.
ICV_ALWAYS_INLINE bool pairs_window(cursor &c, const lane_constants<L> &k, __m128i v0, __m128i v1) {
    u16x8 u0, u1, refused0, refused1;
    syllable_of_leads<L>((u16x8)swap_bytes(v0), k, u0, refused0);
    syllable_of_leads<L>((u16x8)swap_bytes(v1), k, u1, refused1);
    if (_mm_movemask_epi8(_mm_packs_epi16((__m128i)refused0, (__m128i)refused1)) != 0) return false;
    __m128i *out = reinterpret_cast<__m128i *>(c.out);
    _mm_storeu_si128(out, swap_bytes((__m128i)u0));
    _mm_storeu_si128(out + 1, swap_bytes((__m128i)u1));
    advance(c, WINDOW, WINDOW / 2);
    return true;
}

// Converts the characters of the 32 bytes at the cursor up to the first one
// that the character step must see, or up to the first that the lanes do
// not cover when there are more of those than a few; true when that is all.
ICV_ALWAYS_INLINE bool window(cursor &c, const lane_constants<L> &k) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + 16));
    const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(v0)) |
                          static_cast<uint32_t>(_mm_movemask_epi8(v1)) << 16;
    if (high == 0 && ascii_window(c, v0, v1)) return true;
    const uint32_t leads = lead_bytes(high);
    if (leads == 0x55555555u && pairs_window(c, k, v0, v1)) return true;

    // The code that would start at each position: its byte and the next one.
    const __m128i n0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + 1));
    const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + 17));
    const __m128i codes[4] = {_mm_unpacklo_epi8(n0, v0), _mm_unpackhi_epi8(n0, v0),
                              _mm_unpacklo_epi8(n1, v1), _mm_unpackhi_epi8(n1, v1)};
    u16x8 unit[4], bad[4];
    for (unsigned g = 0; g < 4; ++g)
        syllable_lanes<L>((u16x8)codes[g], k, c.stop_at_nul, unit[g], bad[g]);
    const uint32_t low =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16((__m128i)bad[0], (__m128i)bad[1])));
    const uint32_t high_half =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16((__m128i)bad[2], (__m128i)bad[3])));
    const uint32_t accepted = ~(low | high_half << 16);

    uint32_t starts = ~(leads << 1);  // every byte that is no trail
    size_t consumed = WINDOW + (leads >> 31);
    uint32_t refused = starts & ~accepted;
    patches list;
    if (refused != 0 && __builtin_popcount(refused) <= MOST_UNCOVERED)
        refused = patch_positions(c, starts, refused, list);
    if (refused != 0) {
        cut_before_first(refused, starts, consumed);
        if (starts == 0) return false;
    }
    const size_t units = static_cast<size_t>(__builtin_popcount(starts));
    unsigned char *const end = c.out + 2 * units;
    // The stores write whole vectors; the bytes past the last unit are put
    // back, so that nothing beyond the output is touched.
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
    unsigned char *out = c.out;
    for (unsigned g = 0; g < 4; ++g) {
        const uint32_t lanes = starts >> (8 * g) & 0xFF;
        const __m128i shuffle = _mm_load_si128(static_cast<const __m128i *>(gather_shuffle(lanes)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                         _mm_shuffle_epi8((__m128i)unit[g], shuffle));
        out += 2 * static_cast<size_t>(__builtin_popcount(lanes));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
    write_patches(c.out, list);
    advance(c, consumed, units);
    return refused == 0;
}

cursor convert(cursor c) {
    const lane_constants<L> &k = opaque(LANE_CONSTANTS<L>);
    return convert_with_windows(
        c, [&k](cursor & w) __attribute__((always_inline)) { return window(w, k); });
}

}  // namespace
}  // namespace ssse3
}  // namespace johap92_ucs2be_fused

extern "C" void johap92_ucs2be_fused_ssse3(conv_state *st, call_buffers *io) {
    using namespace johap92_ucs2be_fused;
    cursor c;
    if (!begin(st, *io, c)) return;
    if (io->in_left < SMALL_CALL)
        convert_one_by_one(c);
    else
        c = ssse3::convert(c);
    finish(st, *io, c);
}
