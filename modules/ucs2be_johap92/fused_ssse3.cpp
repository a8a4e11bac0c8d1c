// The 16-byte width of the pair's fused converter: windows of 16 units (32
// input bytes) in two vectors of eight lanes, the table's characters looked
// up one by one in the window. Compiled with -mssse3 -mpopcnt.
#include "fused.h"

#if !defined(__SSSE3__) || !defined(__POPCNT__)
#error "this unit needs -mssse3 -mpopcnt"
#endif

#include <immintrin.h>
#include <string.h>

#include "fused_lanes.h"

// A namespace of the width's own name; the shared headers' code in it has
// internal linkage.
namespace ucs2be_johap92_fused {
namespace ssse3 {

struct window_lanes {
    using P = icv_fused::vector_lanes<16>;
    using U = P::u16;
    static constexpr unsigned VECTORS = 2;
    using units = window_units<window_lanes>;

    static U swap(U v) { return (U)icv_fused::swap_bytes((__m128i)v); }
    static bool none(U v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8((__m128i)v, _mm_setzero_si128())) == 0xFFFF;
    }
    static bool none_of(U v, U m) { return none(v & m); }
    static bool none_outside(const units &m, const units &w) {
        return none((w.v[0] & ~m.v[0]) | (w.v[1] & ~m.v[1]));
    }
    static uint32_t lane_bits(const units &m) {
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16((__m128i)m.v[0], (__m128i)m.v[1])));
    }
    // A shuffle puts a half's mask of one-byte lanes at bits 4-11 of its byte
    // mask: the half's row offset as it stands.
    static pack_layout layout(const units &single) {
        const __m128i to_bits_4_to_11 =
            _mm_setr_epi8(-1, -1, -1, -1, 0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1);
        auto row = [&](U v) {
            return static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_shuffle_epi8((__m128i)v, to_bits_4_to_11)));
        };
        return {row(single.v[0]), row(single.v[1])};
    }
    static __m128i narrowed(const units &raw) {
        return _mm_packus_epi16((__m128i)(raw.v[0] >> 8), (__m128i)(raw.v[1] >> 8));
    }
    static void narrow(unsigned char *out, const units &raw) { store(out, narrowed(raw)); }
    static void narrow_two(unsigned char *out, const units &a, const units &b) {
        store(out, narrowed(a));
        store(out + 16, narrowed(b));
    }
    static void pack(unsigned char *out, const units &code, const pack_layout &layout,
                     unsigned low_bytes) {
        store(out, _mm_shuffle_epi8((__m128i)code.v[0], load<__m128i>(layout.low_row())));
        store(out + low_bytes,
              _mm_shuffle_epi8((__m128i)code.v[1], load<__m128i>(layout.high_row())));
    }
    // The lanes that arithmetic left hold their units.
    static void add_table_codes(const units &, units &code, units &, uint32_t &ok_bits) {
        alignas(16) uint16_t codes[16];
        memcpy(codes, &code, sizeof codes);
        for (uint32_t missing = ~ok_bits & 0xFFFF; missing != 0; missing &= missing - 1) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(missing));
            const uint16_t found = johap92::reverse_indexed_code(codes[lane]);
            if (found == 0) break;
            codes[lane] = found;
            ok_bits |= 1u << lane;
        }
        memcpy(&code, codes, sizeof codes);
    }
};

}  // namespace ssse3
}  // namespace ucs2be_johap92_fused

extern "C" void ucs2be_johap92_fused_ssse3(conv_state *st, call_buffers *io) {
    icv_fused::fused_call<ucs2be_johap92_fused::cursor>(
        st, io, ucs2be_johap92_fused::convert_windows<ucs2be_johap92_fused::ssse3::window_lanes>);
}
