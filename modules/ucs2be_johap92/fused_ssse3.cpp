// The 16-byte width of the pair's fused converter: windows of 16 units (32
// input bytes) in two vectors of eight lanes, ASCII and Hangul runs stored
// whole, mixed text packed by byte shuffles, the table's characters looked
// up one by one in the window. Compiled with -mssse3 -mpopcnt.
#include "fused.h"

#if defined(__x86_64__) || defined(__i386__)
#if !defined(__SSSE3__) || !defined(__POPCNT__)
#error "this unit needs -mssse3 -mpopcnt"
#endif

#include <immintrin.h>
#include <string.h>

#include "fused_lanes.h"

namespace ssse3 {

using ucs2be_johap92_fused::cursor;
using ucs2be_johap92_fused::PACK_SHUFFLE;

struct lanes {
    using vec = __m128i;
    static vec splat(unsigned x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static vec add(vec a, vec b) { return _mm_add_epi16(a, b); }
    static vec sub(vec a, vec b) { return _mm_sub_epi16(a, b); }
    static vec mullo(vec a, vec b) { return _mm_mullo_epi16(a, b); }
    static vec mulhi(vec a, vec b) { return _mm_mulhi_epu16(a, b); }
    static vec shl(vec a, int n) { return _mm_slli_epi16(a, n); }
    static vec shr(vec a, int n) { return _mm_srli_epi16(a, n); }
    static vec band(vec a, vec b) { return _mm_and_si128(a, b); }
    static vec bor(vec a, vec b) { return _mm_or_si128(a, b); }
    static vec select(vec m, vec a, vec b) {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }
    static vec gt(vec a, vec b) { return _mm_cmpgt_epi16(a, b); }
    static vec eq(vec a, vec b) { return _mm_cmpeq_epi16(a, b); }
    static vec le_u(vec a, vec b) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(a, b), _mm_setzero_si128());
    }
};
using unit_lanes = ucs2be_johap92_fused::unit_lanes<lanes>;

using ucs2be_johap92_fused::WINDOW_INPUT;

inline __m128i load(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void store(unsigned char *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
inline __m128i swap_bytes(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}
inline uint32_t lane_bits(__m128i low, __m128i high) {  // one bit per 16-bit lane
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

// A window in two vectors of eight lanes; the table's characters looked up
// one by one.
struct window_lanes {
    struct units {
        __m128i low, high;  // lanes 0-7 and 8-15
    };
    using half = __m128i;
    struct converted {
        units code;
        uint32_t ok, single;
    };
    struct halves {
        __m128i low, high;
    };

    static units load_units(const unsigned char *p) {
        return {swap_bytes(load(p)), swap_bytes(load(p + 16))};
    }
    static bool ascii_only(units u, bool stop_at_nul) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i not_ascii = lanes::splat(0xFF80);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(
                   _mm_and_si128(_mm_or_si128(u.low, u.high), not_ascii), zero)) == 0xFFFF &&
               !(stop_at_nul &&
                 lane_bits(_mm_cmpeq_epi16(u.low, zero), _mm_cmpeq_epi16(u.high, zero)));
    }
    static void store_ascii(unsigned char *out, units u) {
        store(out, _mm_packus_epi16(u.low, u.high));
    }
    static units syllable_numbers(units u) {
        return {unit_lanes::syllable_numbers(u.low), unit_lanes::syllable_numbers(u.high)};
    }
    static bool all_syllables(units s) {
        return lane_bits(unit_lanes::syllables(s.low), unit_lanes::syllables(s.high)) == 0xFFFF;
    }
    static units syllable_codes(units s) {
        return {unit_lanes::syllable_codes(s.low), unit_lanes::syllable_codes(s.high)};
    }
    static void store_codes(unsigned char *out, units v) {
        store(out, swap_bytes(v.low));
        store(out + 16, swap_bytes(v.high));
    }
    static converted convert(units u, bool stop_at_nul) {
        const unit_lanes::result r0 = unit_lanes::convert(u.low, stop_at_nul);
        const unit_lanes::result r1 = unit_lanes::convert(u.high, stop_at_nul);
        return {{r0.code, r1.code}, lane_bits(r0.ok, r1.ok), lane_bits(r0.single, r1.single)};
    }
    // The lanes that arithmetic left hold their units.
    static void add_table_codes(units, converted &r) {
        alignas(16) uint16_t codes[16];
        memcpy(codes, &r.code, sizeof codes);
        for (uint32_t missing = ~r.ok & 0xFFFF; missing != 0; missing &= missing - 1) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(missing));
            const uint16_t found = ucs2be_johap92_fused::indexed_code(codes[lane]);
            if (found == 0) break;
            codes[lane] = found;
            r.ok |= 1u << lane;
        }
        memcpy(&r.code, codes, sizeof codes);
    }
    static halves pack(units code, uint32_t single) {
        return {_mm_shuffle_epi8(code.low, load(&PACK_SHUFFLE.value[(single & 0xFF) * 16])),
                _mm_shuffle_epi8(code.high, load(&PACK_SHUFFLE.value[(single >> 8) * 16]))};
    }
    static half load_half(const unsigned char *p) { return load(p); }
    static void store_half(unsigned char *p, half h) { store(p, h); }

    // Runs of Hangul, the bulk of Korean text, up to the first window that
    // holds anything else.
    static void hangul_run(cursor &c) {
        while (static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
               static_cast<size_t>(c.out_end - c.out) >= WINDOW_INPUT) {
            const units s = syllable_numbers(load_units(c.in));
            if (!all_syllables(s)) return;
            store_codes(c.out, syllable_codes(s));
            c.in += WINDOW_INPUT;
            c.out += WINDOW_INPUT;
        }
    }
};

}  // namespace ssse3

extern "C" void ucs2be_johap92_fused_ssse3(conv_state *st, call_buffers *io) {
    ucs2be_johap92_fused::fused_call(st, io,
                                     ucs2be_johap92_fused::convert_windows<ssse3::window_lanes>);
}

#else  // no such instruction set: the scalar width

extern "C" void ucs2be_johap92_fused_ssse3(conv_state *st, call_buffers *io) {
    ucs2be_johap92_fused_scalar(st, io);
}

#endif
