// Vector windows for the pair's fused converter on x86: 32 input bytes at a
// time, each position taken both as an ASCII byte and as the lead byte of a
// Hangul syllable (with AVX2 also of a symbol or Hanja), then the characters
// that really start there gathered into UCS-2BE output. The few other plain
// characters of a window are converted one by one in it; a window stops at
// the first character that the character step must see, and the character
// by character conversion takes over.
#ifndef JOHAP92_UCS2BE_WINDOWS_H
#define JOHAP92_UCS2BE_WINDOWS_H

#include <immintrin.h>

#include "JOHAP92%UCS-2BE_lanes.h"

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

// Windows with more characters than this that the lanes do not cover stop
// at the first of them: text made of such characters goes faster one by one.
constexpr int MOST_UNCOVERED = 4;

// The value of a character that the lanes do not cover (a symbol, Hanja,
// lone jamo or user-defined character) at window position p, or 0 when the
// character step must see it.
inline uint32_t uncovered_value(const cursor &c, unsigned p) {
    const unsigned lead = c.in[p];
    return lead >= 0x80 ? johap92_plain::two_byte_value(lead, c.in[p + 1]) : 0;
}

// ---- 16-byte vectors ----------------------------------------------------------------

// Each window is inlined into its converter's loop, which makes the lane
// constants once for all its windows.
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
// that the character step must see, or up to the first that the lanes do
// not cover when there are more of those than a few; true when that is all.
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
    uint32_t refused = starts & ~accepted;
    const bool patch = __builtin_popcount(refused) <= MOST_UNCOVERED;
    for (; patch && refused != 0; refused &= refused - 1) {
        const unsigned p = static_cast<unsigned>(__builtin_ctz(refused));
        const uint32_t u = uncovered_value(c, p);
        if (u == 0) break;
        unit[p / 8][p % 8] = static_cast<uint16_t>(u);
    }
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

ICV_AVX2 inline __m256i swap_bytes_avx2(__m256i v) {
    return _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
}

// The gather shuffles of two lane groups, one for each 16-byte half.
ICV_AVX2 inline __m256i gather_shuffles_avx2(uint32_t first, uint32_t second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i *>(gather_shuffle(first)))),
        _mm_loadu_si128(static_cast<const __m128i *>(gather_shuffle(second))), 1);
}

// 32 bytes that are 16 two-byte codes, as runs of Hangul, symbols and Hanja
// are: syllables by arithmetic, the rest from the table. Converts them up to
// the first that is neither; true when that is all of them.
ICV_AVX2 ICV_WINDOW bool pairs_window_avx2(cursor &c, const lane_constants<u16x16> &k, __m256i v) {
    const __m256i codes = swap_bytes_avx2(v);
    u16x16 syllables, syllable_ok;
    convert_lanes<u16x16, s16x16>((u16x16)codes, k, false, syllables, syllable_ok);
    __m256i units = (__m256i)syllables, ok = (__m256i)syllable_ok;
    uint32_t converted = static_cast<uint32_t>(_mm256_movemask_epi8(ok));
    if (converted != 0xFFFFFFFFu) {
        __m256i low_values, low_ok, high_values, high_ok;
        table_lanes_avx2(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(codes)), low_values, low_ok);
        table_lanes_avx2(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(codes, 1)), high_values,
                         high_ok);
        // Packing works within 16-byte halves; the permutation restores the order.
        const __m256i table_units =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(low_values, high_values), 0xD8);
        const __m256i table_ok = _mm256_permute4x64_epi64(_mm256_packs_epi32(low_ok, high_ok), 0xD8);
        units = _mm256_blendv_epi8(units, table_units, table_ok);
        ok = _mm256_or_si256(ok, table_ok);
        converted = static_cast<uint32_t>(_mm256_movemask_epi8(ok));
        // The few the lanes miss go by the scalar conversion.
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
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.out), swap_bytes_avx2(units));
        c.in += WINDOW;
        c.out += WINDOW;
        c.room -= WINDOW / 2;
        return true;
    }
    const size_t count = static_cast<unsigned>(__builtin_ctz(~converted)) / 2;
    if (count == 0) return false;
    unsigned char *const end = c.out + 2 * count;
    const __m256i beyond = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(end));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.out), swap_bytes_avx2(units));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(end), beyond);
    c.in += 2 * count;
    c.out = end;
    c.room -= count;
    return false;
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
    if (leads == 0x55555555u) return pairs_window_avx2(c, k, v);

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
    // A window that stopped early after most of its bytes is no reason to
    // wait; one that got little done is.
    void window_stopped(const cursor &c, const unsigned char *window_start) {
        if (static_cast<size_t>(c.in - window_start) >= WINDOW / 2) return;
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
            const unsigned char *const window_start = c.in;          \
            if (window(c, k)) {                                      \
                schedule.window_done();                              \
                continue;                                            \
            }                                                        \
            schedule.window_stopped(c, window_start);                \
        }                                                            \
        if (!johap92_plain::convert_next(c)) break;                  \
    }

ICV_SSSE3 inline void convert_ssse3(cursor &c) { ICV_CONVERT_WITH(window_ssse3, u16x8) }
ICV_AVX2 inline void convert_avx2(cursor &c) { ICV_CONVERT_WITH(window_avx2, u16x16) }

#undef ICV_CONVERT_WITH

}  // namespace johap92_windows

#endif
