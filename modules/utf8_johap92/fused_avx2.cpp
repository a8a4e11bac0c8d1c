// The AVX2 width of UTF-8 -> JOHAP92, in blocks: 32 bytes at a time the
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

using mask = uint64_t;  // one bit per byte of a chunk, and two past it

inline mask byte_bits(__m256i m) { return static_cast<uint32_t>(_mm256_movemask_epi8(m)); }
// Bytes at least x, as a mask.
inline mask at_least(__m256i v, unsigned x) {
    return byte_bits(
        _mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(x))), v));
}
inline mask equal(__m256i v, unsigned x) {
    return byte_bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(x))));
}
inline mask below(unsigned q) { return (mask{1} << q) - 1; }
// The highest set bit of m below position q, or 0 when there is none.
inline unsigned last_below(mask m, unsigned q) {
    m &= below(q);
    return m ? 63u - static_cast<unsigned>(__builtin_clzll(m)) : 0;
}

constexpr unsigned CHUNK = 32;

// The byte classes of a chunk as masks.
struct chunk_classes {
    mask cont, lead2, lead3, other;
};
inline chunk_classes classes_of(__m256i b) {
    const mask at_least_c0 = at_least(b, 0xC0), at_least_c2 = at_least(b, 0xC2);
    const mask at_least_e0 = at_least(b, 0xE0), at_least_f0 = at_least(b, 0xF0);
    return {at_least(b, 0x80) & ~at_least_c0, at_least_c2 & ~at_least_e0,
            at_least_e0 & ~at_least_f0,
            // C0, C1 and F0-FF: overlong forms, and four-byte sequences or none.
            at_least_f0 | (at_least_c0 & ~at_least_c2)};
}

// How many of the 32 bytes of a chunk are whole well-formed sequences of
// one to three bytes, counted up to the first byte that is not; the chunk
// starts a sequence.
inline unsigned well_formed_prefix(__m256i b, const chunk_classes &k) {
    unsigned limit = k.other ? static_cast<unsigned>(__builtin_ctzll(k.other)) : CHUNK;
    const mask expected = (k.lead2 | k.lead3) << 1 | k.lead3 << 2;  // bits 32 and 33 too
    const mask starts = ~k.cont & below(CHUNK);
    const mask mismatch = (k.cont ^ expected) & below(limit);
    if (mismatch) {
        const unsigned q = static_cast<unsigned>(__builtin_ctzll(mismatch));
        limit = (k.cont >> q & 1) ? q : last_below(starts, q);
    } else if (expected >> limit & 3) {
        limit = last_below(starts, limit);  // a sequence that goes on past the limit
    }
    // E0 must go on with A0-BF (no overlong form), ED with 80-9F (no surrogate).
    const mask second_low = ~at_least(b, 0xA0) & below(CHUNK);
    const mask wrong_second =
        (equal(b, 0xE0) << 1 & second_low) | (equal(b, 0xED) << 1 & ~second_low);
    const mask wrong_lead = (wrong_second >> 1) & below(limit);
    if (wrong_lead) limit = static_cast<unsigned>(__builtin_ctzll(wrong_lead));
    return limit;
}

// The units of the sequences starting at the 16 bytes at p, in 16-bit
// lanes, high byte first.
inline __m256i units_at(const unsigned char *p) {
    auto widen = [](const unsigned char *q) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)));
    };
    const __m256i w0 = widen(p), w1 = widen(p + 1), w2 = widen(p + 2);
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
    return ucs2be_johap92_fused::avx2::swap_bytes(
        _mm256_blendv_epi8(_mm256_blendv_epi8(w0, two, is_two), three, is_three));
}

// Stores the units of the lanes in `keep` (16 bits) together at out; their
// number.
inline unsigned store_kept(__m256i units, unsigned keep, unsigned char *out) {
    const unsigned low = keep & 0xFF, high = keep >> 8 & 0xFF;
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

// Sixteen three-byte sequences in a row (a run of Hangul), 48 bytes: the
// byte shuffles that gather their first, second and third bytes from the
// three 16-byte parts, and the byte classes of such a run.
struct run_shuffles {
    alignas(16) uint8_t part[3][3][16];  // [byte of the sequence][part of the run]
};
constexpr run_shuffles make_run_shuffles() {
    run_shuffles t{};
    for (unsigned byte = 0; byte < 3; ++byte)
        for (unsigned part = 0; part < 3; ++part)
            for (unsigned k = 0; k < 16; ++k) {
                const unsigned at = 3 * k + byte;
                t.part[byte][part][k] = at / 16 == part ? uint8_t(at % 16) : 0x80;
            }
    return t;
}
alignas(64) constexpr run_shuffles RUN = make_run_shuffles();
constexpr mask RUN_LEADS = 0x249249249249;  // positions 0, 3, ..., 45 of 48
constexpr mask RUN_CONTINUATIONS = 0xDB6DB6DB6DB6;

// The bytes of one kind of the 16 sequences of a run, in order.
inline __m128i run_bytes(const __m128i (&parts)[3], unsigned byte) {
    auto gather = [&](unsigned part) {
        return _mm_shuffle_epi8(
            parts[part], _mm_load_si128(reinterpret_cast<const __m128i *>(RUN.part[byte][part])));
    };
    return _mm_or_si128(_mm_or_si128(gather(0), gather(1)), gather(2));
}

// Decodes 48 bytes at p when they are 16 well-formed three-byte sequences,
// into 16 units high byte first at out; false otherwise.
inline bool decode_run(const unsigned char *p, const chunk_classes &first, unsigned char *out) {
    const __m128i parts[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32))};
    const __m256i last = _mm256_castsi128_si256(parts[2]);
    const chunk_classes rest = classes_of(last);
    const mask leads = first.lead3 | (rest.lead3 & 0xFFFF) << 32;
    const mask conts = first.cont | (rest.cont & 0xFFFF) << 32;
    if (leads != RUN_LEADS || conts != RUN_CONTINUATIONS) return false;
    const __m128i lead = run_bytes(parts, 0), second = run_bytes(parts, 1),
                  third = run_bytes(parts, 2);
    // E0 must go on with A0-BF, ED with 80-9F.
    const __m128i second_low =
        _mm_cmpeq_epi8(_mm_min_epu8(second, _mm_set1_epi8(static_cast<char>(0x9F))), second);
    const __m128i wrong = _mm_or_si128(
        _mm_and_si128(_mm_cmpeq_epi8(lead, _mm_set1_epi8(static_cast<char>(0xE0))), second_low),
        _mm_andnot_si128(second_low, _mm_cmpeq_epi8(lead, _mm_set1_epi8(static_cast<char>(0xED)))));
    if (!_mm_testz_si128(wrong, wrong)) return false;
    const __m256i low6 = _mm256_set1_epi16(0x3F);
    const __m256i units = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(lead), 12),
                        _mm256_slli_epi16(_mm256_and_si256(_mm256_cvtepu8_epi16(second), low6), 6)),
        _mm256_and_si256(_mm256_cvtepu8_epi16(third), low6));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        ucs2be_johap92_fused::avx2::swap_bytes(units));
    return true;
}

// Decodes the well-formed sequences of one to three bytes from in on, up to
// the first other one or max_units units, into UCS-2BE units (with 64
// bytes of slack behind them); returns the units, and where it stopped.
inline size_t decode_units(const unsigned char *in, const unsigned char *in_end,
                           unsigned char *units, size_t max_units, const unsigned char *&stop) {
    const unsigned char *p = in;
    unsigned char *o = units;
    unsigned char *const o_end = units + 2 * max_units;
    while (in_end - p >= CHUNK + 2 && o_end - o >= 2 * CHUNK) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        if (_mm256_movemask_epi8(b) == 0) {  // 32 ASCII bytes
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o),
                                ucs2be_johap92_fused::avx2::swap_bytes(
                                    _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b))));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 32),
                                ucs2be_johap92_fused::avx2::swap_bytes(
                                    _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1))));
            p += CHUNK;
            o += 2 * CHUNK;
            continue;
        }
        const chunk_classes k = classes_of(b);
        if (in_end - p >= 48 && decode_run(p, k, o)) {
            p += 48;
            o += 32;
            continue;
        }
        const unsigned limit = well_formed_prefix(b, k);
        if (limit == 0) break;
        const mask starts = ~k.cont & below(limit);
        o += 2 * store_kept(units_at(p), static_cast<unsigned>(starts & 0xFFFF), o);
        if (limit > 16)
            o += 2 * store_kept(units_at(p + 16), static_cast<unsigned>(starts >> 16), o);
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
    alignas(32) unsigned char units[2 * BLOCK + 64];
    while (c.in != c.in_end && c.out != c.out_end) {
        const unsigned char *decoded_to = c.in;
        const size_t count = decode_units(c.in, c.in_end, units, BLOCK, decoded_to);
        if (count == 0) return;  // the character step's
        ucs2be_johap92_fused::cursor u{units, units + 2 * count, c.out, c.out_end, c.stop_at_nul};
        ucs2be_johap92_fused::convert_windows<ucs2be_johap92_fused::avx2::window_lanes>(u);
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
