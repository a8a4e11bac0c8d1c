// Windows of 32 bytes of UTF-8 checked and decoded at once with AVX2, into
// UCS-2 units (16-bit lanes, host order), and runs of three-byte sequences
// decoded 48 bytes at a time at a fixed stride. For fused_avx2.cpp only (its
// flags).
//
// A window starts at the start of a sequence. Its bytes are checked by three
// nibble lookups: each byte's high nibble and the high and low nibbles of
// the byte before it pick bit sets of the faults that pair of bytes could
// show, and their AND keeps the faults it does show. A continuation byte that
// the second byte before it demands is the one case the lookups cannot see
// alone. Bytes from F0 up (four-byte sequences and bytes that open none)
// make the window the character step's, so no fault of a fourth byte is
// looked for. Each character is decoded where its last byte stands, from
// that byte and the two before it, and the units are packed by the mask of
// those places. A sequence that the window's end cuts is left for the next
// window.
#ifndef UTF8_JOHAP92_UTF8_WINDOWS_AVX2_H
#define UTF8_JOHAP92_UTF8_WINDOWS_AVX2_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "lane_data_avx2.h"

namespace utf8_johap92_fused {
namespace {
namespace avx2 {

constexpr unsigned WINDOW = 32;

// What a pair of bytes can be wrong in, one bit each.
constexpr uint8_t TOO_SHORT = 1 << 0;       // a lead byte, then no continuation byte
constexpr uint8_t TOO_LONG = 1 << 1;        // ASCII, then a continuation byte
constexpr uint8_t OVERLONG_3 = 1 << 2;      // E0 80-9F
constexpr uint8_t TOO_LARGE = 1 << 3;       // F4 90-BF, F5-FF 80-BF
constexpr uint8_t SURROGATE = 1 << 4;       // ED A0-BF
constexpr uint8_t OVERLONG_2 = 1 << 5;      // C0-C1 80-BF
constexpr uint8_t TOO_LARGE_1000 = 1 << 6;  // F5-FF 80-8F
constexpr uint8_t OVERLONG_4 = 1 << 6;      // F0 80-8F
constexpr uint8_t TWO_CONTINUATIONS = 1 << 7;
constexpr uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTINUATIONS;

struct nibble_tables {
    alignas(32) uint8_t first_high[32], first_low[32], second_high[32];
};
// Each table twice, once for each 128-bit half of a vector.
constexpr nibble_tables make_nibble_tables() {
    nibble_tables t{};
    for (unsigned half = 0; half < 32; half += 16)
        for (unsigned n = 0; n < 16; ++n) {
            uint8_t high = n < 8 ? TOO_LONG : n < 12 ? TWO_CONTINUATIONS : TOO_SHORT;
            if (n == 0xC) high |= OVERLONG_2;
            if (n == 0xE) high |= OVERLONG_3 | SURROGATE;
            if (n == 0xF) high |= TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4;
            t.first_high[half + n] = high;

            uint8_t low = CARRY;
            if (n == 0) low |= OVERLONG_3 | OVERLONG_2 | OVERLONG_4;
            if (n == 1) low |= OVERLONG_2;
            if (n >= 4) low |= TOO_LARGE;
            if (n >= 5) low |= TOO_LARGE_1000;
            if (n == 0xD) low |= SURROGATE;
            t.first_low[half + n] = low;

            uint8_t second = TOO_SHORT;
            if (n >= 8 && n < 12) {
                second = TOO_LONG | OVERLONG_2 | TWO_CONTINUATIONS;
                if (n == 8) second |= OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4;
                if (n == 9) second |= OVERLONG_3 | TOO_LARGE;
                if (n >= 0xA) second |= SURROGATE | TOO_LARGE;
            }
            t.second_high[half + n] = second;
        }
    return t;
}
alignas(64) constexpr nibble_tables NIBBLES = make_nibble_tables();

// For eight 16-bit lanes and a mask of those to keep: the byte shuffle
// that packs the kept lanes together.
alignas(64) constexpr lane_shuffles COMPRESS = make_lane_shuffles([](unsigned keep, unsigned lane,
                                                                     uint8_t *&to) {
    if (!(keep >> lane & 1)) return;
    *to++ = static_cast<uint8_t>(2 * lane);
    *to++ = static_cast<uint8_t>(2 * lane + 1);
});

inline __m256i table_of(const uint8_t (&t)[32]) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(t));
}
inline __m256i high_nibbles(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), splat8<(0x0F)>());
}

// Whether the 32 bytes are all ASCII (and hold no NUL that stops).
template <bool StopAtNul>
inline bool ascii_window(__m256i b) {
    if (_mm256_movemask_epi8(b) != 0) return false;
    return !StopAtNul || _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, _mm256_setzero_si256())) == 0;
}

// The bytes of a window one and two places on, the window's start seen as
// after ASCII.
struct earlier_bytes {
    __m256i one, two;
};
inline earlier_bytes earlier(__m256i b) {
    const __m256i before = _mm256_permute2x128_si256(b, b, 0x08);  // zero, then the low half
    return {_mm256_alignr_epi8(b, before, 15), _mm256_alignr_epi8(b, before, 14)};
}

// Any fault among the window's sequences of one to three bytes, or a byte
// from F0 up; sequences cut by the window's end are not faults.
inline bool window_faulty(__m256i b, const earlier_bytes &e) {
    const __m256i low_nibble = splat8<(0x0F)>();
    const __m256i found = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(table_of(NIBBLES.first_high), high_nibbles(e.one)),
            _mm256_shuffle_epi8(table_of(NIBBLES.first_low), _mm256_and_si256(e.one, low_nibble))),
        _mm256_shuffle_epi8(table_of(NIBBLES.second_high), high_nibbles(b)));
    // The third byte of a three-byte sequence: its top bit set where the
    // byte two places back is E0 or above.
    const __m256i third = _mm256_and_si256(_mm256_subs_epu8(e.two, splat8<(0xE0 - 0x80)>()),
                                           splat8<(TWO_CONTINUATIONS)>());
    const __m256i fault =
        _mm256_or_si256(_mm256_xor_si256(found, third), _mm256_subs_epu8(b, splat8<(0xEF)>()));
    return !_mm256_testz_si256(fault, fault);
}

// How many bytes of a well-formed window hold whole sequences: all 32, or
// up to a lead byte at its end or a three-byte lead before it (not both in
// a well-formed window). Without branches, which Korean text would make a
// coin toss.
inline unsigned whole_bytes(const unsigned char *p) {
    return WINDOW - (p[WINDOW - 1] >= 0xC0) - 2 * (p[WINDOW - 2] >= 0xE0);
}

// The last byte of each whole sequence, as a mask, in a well-formed window.
inline uint32_t last_bytes(__m256i b, unsigned whole) {
    // 80-BF, the bytes below C0 as signed numbers
    const uint32_t continuation =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(splat8<(0xC0)>(), b)));
    const uint32_t last = ~continuation >> 1 | 0x80000000u;
    return last & static_cast<uint32_t>((uint64_t{1} << whole) - 1);
}

// Stores the lanes of `keep` (8 bits) of the 128-bit half at out; the units stored.
inline unsigned store_kept(__m128i units, unsigned keep, uint16_t *out) {
    const __m128i packed = _mm_shuffle_epi8(
        units, _mm_load_si128(reinterpret_cast<const __m128i *>(COMPRESS.shuffle[keep])));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), packed);
    return static_cast<unsigned>(__builtin_popcount(keep));
}

// Decodes the whole sequences of a well-formed window into units at out
// (with room for 40); returns their number.
inline unsigned decode_window(__m256i b, const earlier_bytes &e, uint32_t last, uint16_t *out) {
    // Low byte: the low six bits of the last byte and two more from the
    // byte before; high byte: four bits of the byte before (or the three of
    // a two-byte lead) and, after a three-byte lead, its four. ASCII is itself.
    const __m256i six = _mm256_and_si256(b, splat8<(0x3F)>());
    const __m256i two_more = _mm256_and_si256(_mm256_slli_epi16(e.one, 6), splat8<(0xC0)>());
    const __m256i low = _mm256_blendv_epi8(b, _mm256_or_si256(six, two_more), b);
    const __m256i middle = _mm256_and_si256(_mm256_srli_epi16(e.one, 2), splat8<(0x0F)>());
    const __m256i lead_bits = _mm256_and_si256(_mm256_slli_epi16(e.two, 4), splat8<(0xF0)>());
    const __m256i after_lead3 = _mm256_subs_epu8(e.two, splat8<(0xE0 - 0x80)>());  // top bit
    const __m256i high = _mm256_and_si256(
        _mm256_blendv_epi8(middle, _mm256_or_si256(middle, lead_bits), after_lead3),
        _mm256_cmpgt_epi8(_mm256_setzero_si256(), b));
    // Lanes of positions 0-7 and 16-23, then 8-15 and 24-31.
    const __m256i first = _mm256_unpacklo_epi8(low, high), second = _mm256_unpackhi_epi8(low, high);
    unsigned n = store_kept(_mm256_castsi256_si128(first), last & 0xFF, out);
    n += store_kept(_mm256_castsi256_si128(second), last >> 8 & 0xFF, out + n);
    n += store_kept(_mm256_extracti128_si256(first, 1), last >> 16 & 0xFF, out + n);
    n += store_kept(_mm256_extracti128_si256(second, 1), last >> 24, out + n);
    return n;
}

// ---- runs of three-byte sequences ----------------------------------------------------

// Sixteen three-byte sequences in a row, 48 bytes: the shuffles that gather
// their first, second and third bytes from the three 16-byte parts.
struct stride_shuffles {
    alignas(16) uint8_t part[3][3][16];  // [byte of the sequence][part of the run]
};
constexpr stride_shuffles make_stride_shuffles() {
    stride_shuffles t{};
    for (unsigned byte = 0; byte < 3; ++byte)
        for (unsigned part = 0; part < 3; ++part)
            for (unsigned k = 0; k < 16; ++k) {
                const unsigned at = 3 * k + byte;
                t.part[byte][part][k] = at / 16 == part ? static_cast<uint8_t>(at % 16) : 0x80;
            }
    return t;
}
alignas(64) constexpr stride_shuffles STRIDE = make_stride_shuffles();

// A window that is ten three-byte sequences and the first two bytes of an
// eleventh: where a run of them goes on at the fixed stride.
constexpr uint32_t THREE_BYTE_WINDOW_LAST = 0x24924924;  // bytes 2, 5, ..., 29

inline __m128i stride_bytes(const __m128i (&parts)[3], unsigned byte) {
    auto gather = [&](unsigned part) {
        return _mm_shuffle_epi8(
            parts[part],
            _mm_load_si128(reinterpret_cast<const __m128i *>(STRIDE.part[byte][part])));
    };
    return _mm_or_si128(_mm_or_si128(gather(0), gather(1)), gather(2));
}

// Decodes the 48 bytes at p into 16 units at out when they are sixteen
// well-formed three-byte sequences; false otherwise.
inline bool decode_stride(const unsigned char *p, uint16_t *out) {
    const __m128i parts[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32))};
    const __m128i lead = stride_bytes(parts, 0), second = stride_bytes(parts, 1),
                  third = stride_bytes(parts, 2);
    // Leads E0-EF, then two continuation bytes each.
    const __m128i tops = splat8_128<0xC0>();
    const __m128i shape =
        _mm_or_si128(_mm_xor_si128(_mm_and_si128(lead, splat8_128<0xF0>()), splat8_128<0xE0>()),
                     _mm_or_si128(_mm_xor_si128(_mm_and_si128(second, tops), splat8_128<0x80>()),
                                  _mm_xor_si128(_mm_and_si128(third, tops), splat8_128<0x80>())));
    const __m256i low6 = splat16<0x3F>();
    const __m256i units = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(lead), 12),
                        _mm256_slli_epi16(_mm256_and_si256(_mm256_cvtepu8_epi16(second), low6), 6)),
        _mm256_and_si256(_mm256_cvtepu8_epi16(third), low6));
    // No overlong form (below U+0800), no surrogate (U+D800-U+DFFF).
    const __m256i top5 = _mm256_and_si256(units, splat16<0xF800>());
    const __m256i wrong = _mm256_or_si256(_mm256_cmpeq_epi16(top5, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi16(top5, splat16<0xD800>()));
    if (!_mm_testz_si128(shape, shape) || !_mm256_testz_si256(wrong, wrong)) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), units);
    return true;
}

}  // namespace avx2
}  // namespace
}  // namespace utf8_johap92_fused

#endif
