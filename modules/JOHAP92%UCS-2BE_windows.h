// Vector windows for the pair's fused converter on x86: 32 input bytes at a
// time, each position taken both as an ASCII byte and as the lead byte of a
// Hangul syllable, then the characters that really start there gathered into
// UCS-2BE output. A window stops at the first character that is neither, and
// the character by character conversion takes over.
#ifndef JOHAP92_UCS2BE_WINDOWS_H
#define JOHAP92_UCS2BE_WINDOWS_H

#include <immintrin.h>

#include "JOHAP92%UCS-2BE_plain.h"

namespace johap92_windows {

using johap92_plain::cursor;

constexpr size_t WINDOW = 32;
constexpr size_t WINDOW_INPUT = WINDOW + 1;  // a lead byte at the end brings its trail
// Output of a window is at most 32 units; the last store reaches 8 further.
constexpr size_t WINDOW_ROOM = WINDOW + 8;
// After a window that stopped early, characters go one by one for a stretch
// of bytes, longer after each such window in a row: text of symbols and
// Hanja would stop every window.
constexpr size_t FIRST_STRETCH = 32, LONGEST_STRETCH = 1024;

// Shuffles that gather the selected 16-bit lanes of 16 bytes to the front,
// each high byte first.
constexpr johap92_plain::const_table<uint8_t, 256 * 16> make_gather_shuffles() {
    johap92_plain::const_table<uint8_t, 256 * 16> t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned j = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (!(mask >> lane & 1)) continue;
            t.value[mask * 16 + j++] = static_cast<uint8_t>(2 * lane + 1);
            t.value[mask * 16 + j++] = static_cast<uint8_t>(2 * lane);
        }
        while (j < 16) t.value[mask * 16 + j++] = 0x80;
    }
    return t;
}
constexpr auto GATHER_SHUFFLE = make_gather_shuffles();

inline const void *gather_shuffle(uint32_t lanes) { return &GATHER_SHUFFLE.value[lanes * 16]; }

// Lead bytes among the bytes with the high bit set (bit p for byte p): the
// first of each run is a lead byte, and in a run leads and trails alternate.
inline uint32_t lead_bytes(uint32_t high) {
    const uint32_t run_starts = high & ~(high << 1);
    // Adding a run's start bit clears a run that starts at an even position.
    const uint32_t odd_runs = (high + (run_starts & 0x55555555u)) & high;
    const uint32_t even_runs = high & ~odd_runs;
    return (even_runs & 0x55555555u) | (odd_runs & 0xAAAAAAAAu);
}

typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef int16_t s16x8 __attribute__((vector_size(16)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
typedef int16_t s16x16 __attribute__((vector_size(32)));

// The vector constants of the lane arithmetic. They are made opaque to the
// optimiser once per call, so that the loop loads them instead of building
// each from an immediate in every window.
template <typename U>
struct lane_constants {
    U five_bits, final_gap, final_excluded, initial_step, medial_step, base, initial_low,
        initial_high, medial_low, medial_high, medial_bits, final_high;
};

template <typename U>
__attribute__((always_inline)) inline void opaque(U &v) {
    asm("" : "+x"(v));
}

template <typename U>
__attribute__((always_inline)) inline void make_lane_constants(lane_constants<U> &k) {
    const U one = U{} + 1;
    k = {one * 31, one * 17, one * 18, one * 588, one * 28,
         // 0xAC00 - 0x22 * 588 - 3 * 28 - 1: the offsets of the three fields below
         one * static_cast<uint16_t>(johap92::SYLLABLE_BASE - 0x22 * 588 - 3 * 28 - 1),
         one * 0x21, one * 0x35, one * 2, one * 24, one * 6, one * 29};
    U *const all[] = {&k.five_bits,  &k.final_gap,   &k.final_excluded, &k.initial_step,
                      &k.medial_step, &k.base,       &k.initial_low,    &k.initial_high,
                      &k.medial_low,  &k.medial_high, &k.medial_bits,   &k.final_high};
    for (U *v : all) opaque(*v);
}

// The code that would start at each lane's position, taken as a lead byte
// (Hangul syllable) or as an ASCII byte; ok is all ones where it is one of
// them. Only well-formed syllables pass, by the encoding's field values:
// initial t - 0x20 in 2-20; medial m in 3-7, 10-15, 18-23, 26-29, which is
// medial = m - 2 * (m / 8) in 3-23 with m % 8 not 0 or 1; final f in 1-17,
// 19-29, which is final = f - (f > 17) in 1-28 with f not 18. The syllable
// is 0xAC00 + (t - 0x22) * 588 + (medial - 3) * 28 + (final - 1).
template <typename U, typename S>
__attribute__((always_inline)) inline void convert_lanes(const U &code,
                                                          const lane_constants<U> &k,
                                                          bool stop_at_nul, U &unit, U &ok) {
    const U t = code >> 10;
    const U m = (code >> 5) & k.five_bits;
    const U f = code & k.five_bits;
    const U medial = m - ((m >> 3) << 1);
    const U final = f + (U)((S)f > (S)k.final_gap);
    const U syllable = t * k.initial_step + medial * k.medial_step + final + k.base;
    const S fields_ok = ((S)t > (S)k.initial_low) & ((S)t < (S)k.initial_high) &
                        ((S)medial > (S)k.medial_low) & ((S)medial < (S)k.medial_high) &
                        ((S)(m & k.medial_bits) != 0) & ((S)final > 0) &
                        ((S)final < (S)k.final_high) & ((S)f != (S)k.final_excluded);
    const S lead = (S)code < 0;
    const U ascii = code >> 8;
    unit = (U)((lead & (S)syllable) | (~lead & (S)ascii));
    S accepted = fields_ok | ~lead;
    if (stop_at_nul) accepted &= ~((S)ascii == 0);
    ok = (U)accepted;
}

// ---- 16-byte vectors ----------------------------------------------------------------

// Each window is inlined into its converter's loop, which then keeps the
// vector constants in registers from one window to the next.
#define ICV_WINDOW __attribute__((always_inline)) inline
#define ICV_SSSE3 __attribute__((target("ssse3,popcnt")))

ICV_SSSE3 inline bool ascii_window_ssse3(cursor &c, __m128i v0, __m128i v1) {
    const __m128i zero = _mm_setzero_si128();
    if (c.stop_at_nul &&
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v0, zero), _mm_cmpeq_epi8(v1, zero))))
        return false;
    __m128i *out = reinterpret_cast<__m128i *>(c.out);
    _mm_storeu_si128(out, _mm_unpacklo_epi8(zero, v0));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(zero, v0));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi8(zero, v1));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi8(zero, v1));
    c.in += WINDOW;
    c.out += 2 * WINDOW;
    c.room -= WINDOW;
    return true;
}

ICV_SSSE3 inline __m128i swap_bytes_ssse3(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// 32 bytes that are 16 two-byte codes: converted whole when all are
// syllables, as a run of Hangul text is.
ICV_SSSE3 inline bool pairs_window_ssse3(cursor &c, const lane_constants<u16x8> &k, __m128i v0,
                                         __m128i v1) {
    u16x8 u0, u1, ok0, ok1;
    convert_lanes<u16x8, s16x8>((u16x8)swap_bytes_ssse3(v0), k, false, u0, ok0);
    convert_lanes<u16x8, s16x8>((u16x8)swap_bytes_ssse3(v1), k, false, u1, ok1);
    if (_mm_movemask_epi8(_mm_packs_epi16((__m128i)ok0, (__m128i)ok1)) != 0xFFFF) return false;
    __m128i *out = reinterpret_cast<__m128i *>(c.out);
    _mm_storeu_si128(out, swap_bytes_ssse3((__m128i)u0));
    _mm_storeu_si128(out + 1, swap_bytes_ssse3((__m128i)u1));
    c.in += WINDOW;
    c.out += WINDOW;
    c.room -= WINDOW / 2;
    return true;
}

// Converts the characters of the 32 bytes at the cursor up to the first one
// that is neither ASCII nor a well-formed syllable; true when that is all.
ICV_SSSE3 ICV_WINDOW bool window_ssse3(cursor &c, const lane_constants<u16x8> &k) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + 16));
    const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(v0)) |
                          static_cast<uint32_t>(_mm_movemask_epi8(v1)) << 16;
    if (high == 0 && ascii_window_ssse3(c, v0, v1)) return true;
    const uint32_t leads = lead_bytes(high);
    if (leads == 0x55555555u && pairs_window_ssse3(c, k, v0, v1)) return true;

    // The code that would start at each position: its byte and the next one.
    const __m128i n0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + 1));
    const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + 17));
    const __m128i codes[4] = {_mm_unpacklo_epi8(n0, v0), _mm_unpackhi_epi8(n0, v0),
                              _mm_unpacklo_epi8(n1, v1), _mm_unpackhi_epi8(n1, v1)};
    u16x8 unit[4], ok[4];
    for (unsigned g = 0; g < 4; ++g)
        convert_lanes<u16x8, s16x8>((u16x8)codes[g], k, c.stop_at_nul, unit[g], ok[g]);
    const uint32_t accepted =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16((__m128i)ok[0], (__m128i)ok[1]))) |
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16((__m128i)ok[2], (__m128i)ok[3])))
            << 16;

    uint32_t starts = ~(leads << 1);  // every byte that is no trail
    size_t consumed = WINDOW + (leads >> 31);
    const uint32_t refused = starts & ~accepted;
    if (refused != 0) {
        consumed = static_cast<unsigned>(__builtin_ctz(refused));
        starts &= (1u << consumed) - 1;
        if (starts == 0) return false;
    }
    unsigned char *const end = c.out + 2 * static_cast<size_t>(__builtin_popcount(starts));
    // The stores write whole vectors; the bytes past the last unit are put
    // back, so that nothing beyond the output is touched.
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
    unsigned char *out = c.out;
    for (unsigned g = 0; g < 4; ++g) {
        const uint32_t lanes = starts >> (8 * g) & 0xFF;
        const __m128i shuffle = _mm_loadu_si128(static_cast<const __m128i *>(gather_shuffle(lanes)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                         _mm_shuffle_epi8((__m128i)unit[g], shuffle));
        out += 2 * static_cast<size_t>(__builtin_popcount(lanes));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
    c.room -= static_cast<size_t>(end - c.out) / 2;
    c.in += consumed;
    c.out = end;
    return refused == 0;
}

// ---- 32-byte vectors ----------------------------------------------------------------

#define ICV_AVX2 __attribute__((target("avx2,popcnt")))

ICV_AVX2 inline __m256i swap_bytes_avx2(__m256i v) {
    return _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
}

// The gather shuffles of two lane groups, one for each 16-byte half.
ICV_AVX2 inline __m256i gather_shuffles_avx2(uint32_t first, uint32_t second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i *>(gather_shuffle(first)))),
        _mm_loadu_si128(static_cast<const __m128i *>(gather_shuffle(second))), 1);
}

// As window_ssse3, with the 32 bytes in one vector; the unpacks work within
// each 16-byte half, so lane groups are positions 0-7, 16-23 and 8-15, 24-31.
ICV_AVX2 ICV_WINDOW bool window_avx2(cursor &c, const lane_constants<u16x16> &k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in));
    const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
    const __m256i zero = _mm256_setzero_si256();
    if (high == 0 && !(c.stop_at_nul && _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)))) {
        const __m256i low = _mm256_unpacklo_epi8(zero, v), upper = _mm256_unpackhi_epi8(zero, v);
        __m256i *out = reinterpret_cast<__m256i *>(c.out);
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(low, upper, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(low, upper, 0x31));
        c.in += WINDOW;
        c.out += 2 * WINDOW;
        c.room -= WINDOW;
        return true;
    }
    const uint32_t leads = lead_bytes(high);
    if (leads == 0x55555555u) {
        u16x16 unit, ok;
        convert_lanes<u16x16, s16x16>((u16x16)swap_bytes_avx2(v), k, false, unit, ok);
        if (static_cast<uint32_t>(_mm256_movemask_epi8((__m256i)ok)) == 0xFFFFFFFFu) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.out), swap_bytes_avx2((__m256i)unit));
            c.in += WINDOW;
            c.out += WINDOW;
            c.room -= WINDOW / 2;
            return true;
        }
    }

    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in + 1));
    u16x16 unit_a, ok_a, unit_b, ok_b;  // a: positions 0-7, 16-23; b: 8-15, 24-31
    convert_lanes<u16x16, s16x16>((u16x16)_mm256_unpacklo_epi8(next, v), k, c.stop_at_nul,
                                  unit_a, ok_a);
    convert_lanes<u16x16, s16x16>((u16x16)_mm256_unpackhi_epi8(next, v), k, c.stop_at_nul,
                                  unit_b, ok_b);
    const uint32_t accepted = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_packs_epi16((__m256i)ok_a, (__m256i)ok_b)));

    uint32_t starts = ~(leads << 1);  // every byte that is no trail
    size_t consumed = WINDOW + (leads >> 31);
    const uint32_t refused = starts & ~accepted;
    if (refused != 0) {
        consumed = static_cast<unsigned>(__builtin_ctz(refused));
        starts &= (1u << consumed) - 1;
        if (starts == 0) return false;
    }
    const uint32_t lanes[4] = {starts & 0xFF, starts >> 8 & 0xFF, starts >> 16 & 0xFF, starts >> 24};
    const __m256i gathered_a =
        _mm256_shuffle_epi8((__m256i)unit_a, gather_shuffles_avx2(lanes[0], lanes[2]));
    const __m256i gathered_b =
        _mm256_shuffle_epi8((__m256i)unit_b, gather_shuffles_avx2(lanes[1], lanes[3]));
    const __m128i parts[4] = {_mm256_castsi256_si128(gathered_a), _mm256_castsi256_si128(gathered_b),
                              _mm256_extracti128_si256(gathered_a, 1),
                              _mm256_extracti128_si256(gathered_b, 1)};
    unsigned char *const end = c.out + 2 * static_cast<size_t>(__builtin_popcount(starts));
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
    unsigned char *out = c.out;
    for (unsigned g = 0; g < 4; ++g) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), parts[g]);
        out += 2 * static_cast<size_t>(__builtin_popcount(lanes[g]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
    c.room -= static_cast<size_t>(end - c.out) / 2;
    c.in += consumed;
    c.out = end;
    return refused == 0;
}

// Where windows may run: while they fit the input and the room, except for
// a stretch of bytes after one that stopped early.
class window_schedule {
public:
    explicit window_schedule(const cursor &c) : scalar_until_(c.in) {}
    bool window_fits(const cursor &c) const {
        return c.in >= scalar_until_ && static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
               c.room >= WINDOW_ROOM;
    }
    void window_done() { stretch_ = FIRST_STRETCH; }
    void window_stopped(const cursor &c) {
        const size_t left = static_cast<size_t>(c.in_end - c.in);
        scalar_until_ = c.in + (left < stretch_ ? left : stretch_);
        if (stretch_ < LONGEST_STRETCH) stretch_ *= 2;
    }

private:
    const unsigned char *scalar_until_;
    size_t stretch_ = FIRST_STRETCH;
};

// Windows where they fit, characters one by one elsewhere, up to the first
// character that the character step must see.
#define ICV_CONVERT_WITH(window, vector)                             \
    lane_constants<vector> k;                                        \
    make_lane_constants(k);                                          \
    window_schedule schedule(c);                                     \
    while (c.room != 0 && c.in != c.in_end) {                        \
        if (schedule.window_fits(c)) {                               \
            if (window(c, k)) {                                      \
                schedule.window_done();                              \
                continue;                                            \
            }                                                        \
            schedule.window_stopped(c);                              \
        }                                                            \
        if (!johap92_plain::convert_next(c)) break;                  \
    }

ICV_SSSE3 inline void convert_ssse3(cursor &c) { ICV_CONVERT_WITH(window_ssse3, u16x8) }
ICV_AVX2 inline void convert_avx2(cursor &c) { ICV_CONVERT_WITH(window_avx2, u16x16) }

#undef ICV_CONVERT_WITH

}  // namespace johap92_windows

#endif
