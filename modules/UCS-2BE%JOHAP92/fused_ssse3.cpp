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
using ucs2be_johap92_fused::packed_bytes;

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

constexpr size_t WINDOW_INPUT = 32;
// Output of a window is at most 32 bytes; the bytes just past it are read
// and put back, 16 of them.
constexpr size_t WINDOW_ROOM = 32 + 16;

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

// What a window did: stopped before a unit the character step must see (or
// converted nothing), converted all 16 units, or found them all Hangul.
enum class window_outcome { stopped, converted, hangul };

// Converts the 16 units at the cursor up to the first one that the
// character step must see.
inline window_outcome window(cursor &c) {
    const __m128i u0 = swap_bytes(load(c.in)), u1 = swap_bytes(load(c.in + 16));
    const __m128i zero = _mm_setzero_si128();
    const __m128i not_ascii = lanes::splat(0xFF80);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(_mm_or_si128(u0, u1), not_ascii), zero)) ==
            0xFFFF &&
        !(c.stop_at_nul && lane_bits(_mm_cmpeq_epi16(u0, zero), _mm_cmpeq_epi16(u1, zero)))) {
        store(c.out, _mm_packus_epi16(u0, u1));
        c.in += WINDOW_INPUT;
        c.out += 16;
        return window_outcome::converted;
    }
    const __m128i s0 = unit_lanes::syllable_numbers(u0), s1 = unit_lanes::syllable_numbers(u1);
    if (lane_bits(unit_lanes::syllables(s0), unit_lanes::syllables(s1)) == 0xFFFF) {  // Hangul
        store(c.out, swap_bytes(unit_lanes::syllable_codes(s0)));
        store(c.out + 16, swap_bytes(unit_lanes::syllable_codes(s1)));
        c.in += WINDOW_INPUT;
        c.out += 32;
        return window_outcome::hangul;
    }
    const unit_lanes::result r0 = unit_lanes::convert(u0, c.stop_at_nul);
    const unit_lanes::result r1 = unit_lanes::convert(u1, c.stop_at_nul);
    __m128i code[2] = {r0.code, r1.code};
    uint32_t ok = lane_bits(r0.ok, r1.ok);
    const uint32_t single = lane_bits(r0.single, r1.single);
    // The table's characters, one by one.
    if (ok != 0xFFFF) {
        alignas(16) uint16_t units[16];
        memcpy(units, code, sizeof units);
        for (uint32_t missing = ~ok & 0xFFFF; missing != 0; missing &= missing - 1) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(missing));
            const uint16_t found = ucs2be_johap92_fused::indexed_code(units[lane]);
            if (found == 0) break;
            units[lane] = found;
            ok |= 1u << lane;
        }
        memcpy(code, units, sizeof units);
    }
    const unsigned count = static_cast<unsigned>(__builtin_ctz(~ok));
    if (count == 16 && single == 0) {  // symbols, Hanja, Hangul among them
        store(c.out, swap_bytes(code[0]));
        store(c.out + 16, swap_bytes(code[1]));
        c.in += WINDOW_INPUT;
        c.out += 32;
        return window_outcome::converted;
    }
    const __m128i packed0 =
        _mm_shuffle_epi8(code[0], load(&PACK_SHUFFLE.value[(single & 0xFF) * 16]));
    const __m128i packed1 =
        _mm_shuffle_epi8(code[1], load(&PACK_SHUFFLE.value[(single >> 8) * 16]));
    const unsigned bytes0 = packed_bytes(single, 8);
    if (count == 16) {
        // Whole vectors are stored; the bytes past the output are put back.
        unsigned char *const end = c.out + packed_bytes(single, 16);
        const __m128i beyond = load(end);
        store(c.out, packed0);
        store(c.out + bytes0, packed1);
        store(end, beyond);
        c.in += WINDOW_INPUT;
        c.out = end;
        return window_outcome::converted;
    }
    // The window that meets a stop: its last, so it may go the slow way.
    unsigned char packed[32];
    store(packed, packed0);
    store(packed + bytes0, packed1);
    const unsigned bytes = packed_bytes(single, count);
    memcpy(c.out, packed, bytes);
    c.in += 2 * count;
    c.out += bytes;
    return window_outcome::stopped;
}

// Runs of Hangul, the bulk of Korean text, up to the first window that
// holds anything else.
inline void hangul_run(cursor &c) {
    while (static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
           static_cast<size_t>(c.out_end - c.out) >= WINDOW_INPUT) {
        const __m128i s0 = unit_lanes::syllable_numbers(swap_bytes(load(c.in)));
        const __m128i s1 = unit_lanes::syllable_numbers(swap_bytes(load(c.in + 16)));
        if (lane_bits(unit_lanes::syllables(s0), unit_lanes::syllables(s1)) != 0xFFFF) return;
        store(c.out, swap_bytes(unit_lanes::syllable_codes(s0)));
        store(c.out + 16, swap_bytes(unit_lanes::syllable_codes(s1)));
        c.in += WINDOW_INPUT;
        c.out += WINDOW_INPUT;
    }
}

inline void convert(cursor &c) {
    while (static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
           static_cast<size_t>(c.out_end - c.out) >= WINDOW_ROOM) {
        const window_outcome done = window(c);
        if (done == window_outcome::stopped) break;
        if (done == window_outcome::hangul) hangul_run(c);
    }
    ucs2be_johap92_fused::convert_scalar(c);
}

}  // namespace ssse3

extern "C" void ucs2be_johap92_fused_ssse3(conv_state *st, call_buffers *io) {
    ucs2be_johap92_fused::cursor c;
    if (!ucs2be_johap92_fused::begin(st, *io, c)) return;
    ssse3::convert(c);
    ucs2be_johap92_fused::finish(st, *io, c);
}

#else  // no such instruction set: the scalar width

extern "C" void ucs2be_johap92_fused_ssse3(conv_state *st, call_buffers *io) {
    ucs2be_johap92_fused_scalar(st, io);
}

#endif
