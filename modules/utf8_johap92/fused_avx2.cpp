// The AVX2 width of UTF-8 -> JOHAP92, in blocks: 16 bytes at a time the
// well-formed sequences of one to three bytes are checked and decoded into
// UCS-2BE units in a buffer on the stack, and the UCS-2BE -> JOHAP92 pair's
// AVX2 windows turn the units into Johab. Each unit's UTF-8 length follows
// from the unit, so where the Johab side stops inside a block the input
// consumed follows from the units it took. Compiled with -mavx2 -mpopcnt.
#include "fused.h"

#if defined(__x86_64__) || defined(__i386__)
#if !defined(__AVX2__) || !defined(__POPCNT__)
#error "this unit needs -mavx2 -mpopcnt"
#endif

// The UCS-2BE -> JOHAP92 pair's AVX2 width: its windows, compiled here with
// this unit's flags (its own entry comes along, unused in this module).
#include "../ucs2be_johap92/fused_avx2.cpp"
#include "fused_scalar.h"

namespace utf8_johap92_fused {
namespace {

// For eight 16-bit lanes and a mask of those to keep: the byte shuffle
// that packs the kept lanes together.
struct compress_table {
    alignas(16) uint8_t shuffle[256][16];
};
constexpr compress_table make_compress_table() {
    compress_table t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned at = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (mask >> lane & 1) {
                t.shuffle[mask][at++] = uint8_t(2 * lane);
                t.shuffle[mask][at++] = uint8_t(2 * lane + 1);
            }
        for (; at < 16; ++at) t.shuffle[mask][at] = 0x80;
    }
    return t;
}
alignas(64) constexpr compress_table COMPRESS = make_compress_table();

inline unsigned byte_bits(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }
// Bytes at least x, as a mask.
inline __m128i at_least(__m128i v, unsigned x) {
    return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(x))), v);
}
// The highest set bit of m below position q, or 0 when there is none.
inline unsigned last_below(unsigned m, unsigned q) {
    m &= (1u << q) - 1;
    return m ? 31u - static_cast<unsigned>(__builtin_clz(m)) : 0;
}

// How many of the 16 bytes at p are whole well-formed sequences of one to
// three bytes, counted up to the first byte that is not; p is the start of
// one, and 18 bytes from p are readable.
inline unsigned well_formed_prefix(const __m128i b) {
    const unsigned cont = byte_bits(at_least(b, 0x80)) & ~byte_bits(at_least(b, 0xC0));
    const unsigned lead2 = byte_bits(at_least(b, 0xC2)) & ~byte_bits(at_least(b, 0xE0));
    const unsigned lead3 = byte_bits(at_least(b, 0xE0)) & ~byte_bits(at_least(b, 0xF0));
    // C0, C1 and F0-FF: overlong forms, and four-byte sequences or none.
    const unsigned other = byte_bits(at_least(b, 0xF0)) |
                           (byte_bits(at_least(b, 0xC0)) & ~byte_bits(at_least(b, 0xC2)));
    unsigned limit = other ? static_cast<unsigned>(__builtin_ctz(other)) : 16;
    const unsigned expected = (lead2 | lead3) << 1 | lead3 << 2;  // bits 16 and 17 too
    const unsigned starts = ~cont & 0xFFFF;
    const unsigned mismatch = (cont ^ expected) & ((1u << limit) - 1);
    if (mismatch) {
        const unsigned q = static_cast<unsigned>(__builtin_ctz(mismatch));
        limit = (cont >> q & 1) ? q : last_below(starts, q);
    } else if (expected >> limit & 3) {
        limit = last_below(starts, limit);  // a sequence that goes on past the limit
    }
    // E0 must go on with A0-BF (no overlong form), ED with 80-9F (no surrogate).
    const unsigned second_low = ~byte_bits(at_least(b, 0xA0)) & 0xFFFF;
    const unsigned e0 = byte_bits(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xE0))));
    const unsigned ed = byte_bits(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xED))));
    const unsigned wrong_second = ((e0 << 1 & second_low) | (ed << 1 & ~second_low)) & 0xFFFF;
    const unsigned wrong_lead = (wrong_second >> 1) & ((1u << limit) - 1);
    if (wrong_lead) limit = static_cast<unsigned>(__builtin_ctz(wrong_lead));
    return limit;
}

// The units of the sequences that start in the first `limit` of the 16
// bytes at p (all whole and well-formed), high byte first, at out; their
// number.
inline unsigned decode_chunk(const unsigned char *p, __m128i b, unsigned limit,
                             unsigned char *out) {
    const __m256i w0 = _mm256_cvtepu8_epi16(b);
    const __m256i w1 =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1)));
    const __m256i w2 =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2)));
    const __m256i low6 = _mm256_set1_epi16(0x3F);
    const __m256i two =
        _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(w0, _mm256_set1_epi16(0x1F)), 6),
                        _mm256_and_si256(w1, low6));
    const __m256i three =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(w0, 12),
                                        _mm256_slli_epi16(_mm256_and_si256(w1, low6), 6)),
                        _mm256_and_si256(w2, low6));
    const __m256i is_two = _mm256_cmpgt_epi16(w0, _mm256_set1_epi16(0xBF));
    const __m256i is_three = _mm256_cmpgt_epi16(w0, _mm256_set1_epi16(0xDF));
    __m256i units = _mm256_blendv_epi8(_mm256_blendv_epi8(w0, two, is_two), three, is_three);
    units = avx2::swap_bytes(units);
    const unsigned cont = byte_bits(at_least(b, 0x80)) & ~byte_bits(at_least(b, 0xC0));
    const unsigned starts = ~cont & ((1u << limit) - 1);
    const unsigned low = starts & 0xFF, high = starts >> 8;
    const __m256i shuffle = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(COMPRESS.shuffle[low]))),
        _mm_load_si128(reinterpret_cast<const __m128i *>(COMPRESS.shuffle[high])), 1);
    const __m256i packed = _mm256_shuffle_epi8(units, shuffle);
    const unsigned low_count = static_cast<unsigned>(__builtin_popcount(low));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * low_count),
                     _mm256_extracti128_si256(packed, 1));
    return low_count + static_cast<unsigned>(__builtin_popcount(high));
}

// Decodes the well-formed sequences of one to three bytes from in on, up to
// the first other one or max_units units, into UCS-2BE units (with 32
// bytes of slack behind them); returns the units, and where it stopped.
inline size_t decode_units(const unsigned char *in, const unsigned char *in_end,
                           unsigned char *units, size_t max_units, const unsigned char *&stop) {
    const unsigned char *p = in;
    unsigned char *o = units;
    unsigned char *const o_end = units + 2 * max_units;
    while (in_end - p >= 18 && o_end - o >= 32) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (byte_bits(b) == 0) {  // sixteen ASCII bytes
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o),
                                avx2::swap_bytes(_mm256_cvtepu8_epi16(b)));
            p += 16;
            o += 32;
            continue;
        }
        const unsigned limit = well_formed_prefix(b);
        if (limit == 0) break;
        o += 2 * decode_chunk(p, b, limit, o);
        p += limit;
    }
    while (p != in_end && o != o_end) {
        const utf8::scan_result seq = utf8::scan(p, static_cast<size_t>(in_end - p));
        if (seq.kind != utf8::scan_kind::character || seq.length == 4) break;
        const uint32_t u = utf8::decode(p, seq.length);
        o[0] = static_cast<unsigned char>(u >> 8);
        o[1] = static_cast<unsigned char>(u);
        o += 2;
        p += seq.length;
    }
    stop = p;
    return static_cast<size_t>(o - units) / 2;
}

constexpr size_t BLOCK = 4096;  // units a block
constexpr size_t SMALL_CALL = 64;

inline void convert_blocks(cursor &c) {
    alignas(32) unsigned char units[2 * BLOCK + 32];
    while (c.in != c.in_end && c.out != c.out_end) {
        const unsigned char *decoded_to = c.in;
        const size_t count = decode_units(c.in, c.in_end, units, BLOCK, decoded_to);
        if (count == 0) return;  // the character step's
        ucs2be_johap92_fused::cursor u{units, units + 2 * count, c.out, c.out_end, c.stop_at_nul};
        ucs2be_johap92_fused::convert_windows<avx2::window_lanes>(u);
        c.out = u.out;
        const size_t taken = static_cast<size_t>(u.in - units) / 2;
        if (taken == count) {
            c.in = decoded_to;
            continue;
        }
        for (size_t k = 0; k < taken; ++k) {
            const unsigned unit = unsigned{units[2 * k]} << 8 | units[2 * k + 1];
            c.in += utf8::encoded_length(unit);
        }
        return;  // a character the character step must see, or no room
    }
}

}  // namespace
}  // namespace utf8_johap92_fused

extern "C" void utf8_johap92_fused_avx2(conv_state *st, call_buffers *io) {
    utf8_johap92_fused::cursor c;
    if (!utf8_johap92_fused::begin(st, *io, c)) return;
    if (io->in_left < utf8_johap92_fused::SMALL_CALL)
        utf8_johap92_fused::convert_one_by_one(c);
    else
        utf8_johap92_fused::convert_blocks(c);
    utf8_johap92_fused::finish(*io, c);
}

#else  // no such instruction set: the scalar width

extern "C" void utf8_johap92_fused_avx2(conv_state *st, call_buffers *io) {
    utf8_johap92_fused_scalar(st, io);
}

#endif
