// The vector widths of JOHAP92 -> UTF-8, in blocks: the JOHAP92 -> UCS-2BE
// pair's windows of the same width turn a block of Johab into UCS-2 units in
// a buffer on the stack, and 256-bit lanes write those units as UTF-8.
// Every plain Johab character is one unit, and its input length follows from
// the unit (one byte for ASCII, two for the rest), so where the output ends
// inside a block the input consumed follows from the units written.
//
// Each width's file defines ICV_FUSED_WIDTH, the namespace of the UCS-2BE
// pair's windows it uses, and includes this once under its own flags.
#ifndef JOHAP92_UTF8_FUSED_BLOCKS_256_H
#define JOHAP92_UTF8_FUSED_BLOCKS_256_H

#include <immintrin.h>

#include "../johap92_ucs2be/fused_windows_256.h"
#include "fused.h"
#include "fused_scalar.h"

namespace johap92_utf8_fused {
namespace ICV_FUSED_WIDTH {
namespace {

// ---- UCS-2 units to UTF-8, four units a 128-bit lane ------------------------------------

// For four units, each in a 32-bit lane with its UTF-8 bytes in order from
// the low byte: the byte shuffle that packs those bytes together, and their
// number. Indexed by the units of two bytes or more (bits 0-3) and of three
// (bits 4-7); an index with a three-byte unit that is not also a two-byte
// one never occurs.
struct pack_table {
    alignas(16) uint8_t shuffle[256][16];
    uint8_t length[256];
};
constexpr pack_table make_pack_table() {
    pack_table t{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned at = 0;
        for (unsigned unit = 0; unit < 4; ++unit) {
            const unsigned length = 1 + (index >> unit & 1) + (index >> (unit + 4) & 1);
            for (unsigned b = 0; b < length; ++b) t.shuffle[index][at++] = uint8_t(4 * unit + b);
        }
        t.length[index] = static_cast<uint8_t>(at);
        for (unsigned rest = at; rest < 16; ++rest) t.shuffle[index][rest] = 0x80;
    }
    return t;
}
alignas(64) constexpr pack_table PACK = make_pack_table();

// UTF-8 of eight units (none a surrogate) at out; the bytes written.
ICV_ALWAYS_INLINE size_t encode_eight(__m128i units, unsigned char *out) {
    const __m256i u = _mm256_cvtepu16_epi32(units);
    const __m256i low6 = _mm256_set1_epi32(0x3F);
    const __m256i cont = _mm256_set1_epi32(0x80);
    const __m256i last = _mm256_or_si256(cont, _mm256_and_si256(u, low6));
    const __m256i middle = _mm256_or_si256(cont, _mm256_and_si256(_mm256_srli_epi32(u, 6), low6));
    const __m256i two =
        _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xC0), _mm256_srli_epi32(u, 6)),
                        _mm256_slli_epi32(last, 8));
    const __m256i three =
        _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xE0), _mm256_srli_epi32(u, 12)),
                        _mm256_or_si256(_mm256_slli_epi32(middle, 8), _mm256_slli_epi32(last, 16)));
    const __m256i at_least_two = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7F));
    const __m256i three_bytes = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7FF));
    const __m256i bytes =
        _mm256_blendv_epi8(_mm256_blendv_epi8(u, two, at_least_two), three, three_bytes);
    const unsigned twos =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(at_least_two)));
    const unsigned threes =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(three_bytes)));
    const unsigned first = (twos & 15) | (threes & 15) << 4, second = twos >> 4 | (threes >> 4)
                                                                                      << 4;
    const __m256i shuffle = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.shuffle[first]))),
        _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.shuffle[second])), 1);
    const __m256i packed = _mm256_shuffle_epi8(bytes, shuffle);
    // Whole halves are stored; the 16 bytes past the output are put back.
    const unsigned total = PACK.length[first] + PACK.length[second];
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + total));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + PACK.length[first]),
                     _mm256_extracti128_si256(packed, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + total), beyond);
    return total;
}

// UTF-8 of eight units of U+0800 up (none a surrogate) at out: 24 bytes.
ICV_ALWAYS_INLINE size_t encode_eight_three_byte(__m128i units, unsigned char *out) {
    const __m256i u = _mm256_cvtepu16_epi32(units);
    const __m256i low6 = _mm256_set1_epi32(0x3F);
    const __m256i cont = _mm256_set1_epi32(0x80);
    const __m256i bytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_set1_epi32(0xE0), _mm256_srli_epi32(u, 12)),
        _mm256_or_si256(
            _mm256_slli_epi32(
                _mm256_or_si256(cont, _mm256_and_si256(_mm256_srli_epi32(u, 6), low6)), 8),
            _mm256_slli_epi32(_mm256_or_si256(cont, _mm256_and_si256(u, low6)), 16)));
    const __m128i lane_shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.shuffle[0xFF]));
    const __m256i packed = _mm256_shuffle_epi8(
        bytes, _mm256_inserti128_si256(_mm256_castsi128_si256(lane_shuffle), lane_shuffle, 1));
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + 24));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 12), _mm256_extracti128_si256(packed, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 24), beyond);
    return 24;
}

// Writes the count UCS-2BE units at units (none a surrogate) as UTF-8 at
// out, as many as fit before out_end; the units written.
ICV_ALWAYS_INLINE size_t encode_units(const unsigned char *units, size_t count, unsigned char *&out,
                                      unsigned char *out_end) {
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                          0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    size_t k = 0;
    // Sixteen units take at most 48 bytes; the stores read and put back 16
    // bytes past them.
    while (count - k >= 16 && out_end - out >= 64) {
        const __m256i v = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(units + 2 * k)), swap);
        if (_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
            const __m128i ascii =
                _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), ascii);
            out += 16;
        } else if (_mm256_testz_si256(
                       _mm256_cmpgt_epi16(_mm256_set1_epi16(0x800),
                                          _mm256_min_epu16(v, _mm256_set1_epi16(0x7FFF))),
                       _mm256_set1_epi16(-1))) {  // all of U+0800 up: Hangul
            out += encode_eight_three_byte(_mm256_castsi256_si128(v), out);
            out += encode_eight_three_byte(_mm256_extracti128_si256(v, 1), out);
        } else {
            out += encode_eight(_mm256_castsi256_si128(v), out);
            out += encode_eight(_mm256_extracti128_si256(v, 1), out);
        }
        k += 16;
    }
    for (; k < count; ++k) {
        const uint32_t u = uint32_t{units[2 * k]} << 8 | units[2 * k + 1];
        if (u < 0x80) {
            if (out == out_end) break;
            *out++ = static_cast<unsigned char>(u);
            continue;
        }
        cursor c{nullptr, nullptr, out, out_end, false};
        if (!put_bmp(c, u)) break;
        out = c.out;
    }
    return k;
}

// ---- the blocks ---------------------------------------------------------------------------

// Input bytes a block: its units fit a buffer on the stack.
constexpr size_t BLOCK = 4096;
// Calls with less input convert one character at a time.
constexpr size_t SMALL_CALL = 64;

ICV_ALWAYS_INLINE void convert_blocks(cursor &c) {
    alignas(32) unsigned char units[2 * BLOCK];
    while (c.in != c.in_end && c.out != c.out_end) {
        const size_t left = static_cast<size_t>(c.in_end - c.in);
        const unsigned char *const block_end = c.in + (left < BLOCK ? left : BLOCK);
        johap92_ucs2be_fused::cursor unit_cursor{};
        johap92_ucs2be_fused::convert<johap92_ucs2be_fused::ICV_FUSED_WIDTH::window_lanes>(
            c.in, block_end, units, BLOCK, c.stop_at_nul, unit_cursor);
        const size_t count = static_cast<size_t>(unit_cursor.out - units) / 2;
        if (count == 0) return;  // the character step's
        const size_t written = encode_units(units, count, c.out, c.out_end);
        if (written == count) {
            c.in = unit_cursor.in;
            continue;
        }
        for (size_t k = 0; k < written; ++k)
            c.in += units[2 * k] == 0 && units[2 * k + 1] < 0x80 ? 1 : 2;
        return;  // the output is full
    }
}

ICV_ALWAYS_INLINE void convert_call(conv_state *st, call_buffers *io) {
    cursor c;
    if (!begin(st, *io, c)) return;
    if (io->in_left < SMALL_CALL)
        convert_one_by_one(c);
    else
        convert_blocks(c);
    finish(*io, c);
}

}  // namespace
}  // namespace ICV_FUSED_WIDTH
}  // namespace johap92_utf8_fused

#endif
