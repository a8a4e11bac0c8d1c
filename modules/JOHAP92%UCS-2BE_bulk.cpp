// The fused converters of the pair JOHAP92 -> UCS-2BE. They take Johab bytes
// straight to UCS-2BE bytes for the characters that need no policy and leave
// everything else to the engine's character step, so their result is always
// the one those character steps give; they are only faster.
#include <string.h>

#include "JOHAP92%UCS-2BE_bulk.h"
#include "JOHAP92%UCS-2BE_plain.h"

#if defined(__x86_64__) || defined(__i386__)
#define ICV_HAVE_WINDOWS 1
#include <tmmintrin.h>
#if __has_include(<sys/platform/x86.h>)
// The C library's record of the processor's features, read without cpuid;
// the header is written for C.
#if !defined(_Bool)
#define _Bool bool
#define ICV_BOOL_DEFINED_HERE 1
#endif
#include <sys/platform/x86.h>
#if defined(ICV_BOOL_DEFINED_HERE)
#undef _Bool
#endif
#define ICV_HAVE_CPU_FEATURES 1
#endif
#endif

// The header defines the UCS-2 state routines for the encoding units; this
// unit uses only the record and the byte-order assignment.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "../encodings/ucs_common.h"
#pragma GCC diagnostic pop

extern "C" {
extern const encoding_desc johap92_desc;
extern const encoding_desc ucs2be_desc;
}

namespace {

using johap92_plain::cursor;

// Sets up the cursor over the caller's buffers; false when this handle's
// conversion is not the one fused here, or its writer is in a state that
// only the writer itself handles.
bool begin(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
           size_t *outbytesleft, cursor &c) {
    if (st->from_enc != &johap92_desc || st->to_enc != &ucs2be_desc ||
        st->inc_to_inc_fn != nullptr)
        return false;
    const unicode_udata *target = static_cast<const unicode_udata *>(st->to_enc_udata);
    if (target->endianness_set && target->little_endian) return false;
    c.in = reinterpret_cast<const unsigned char *>(*inbuf);
    c.in_end = c.in + *inbytesleft;
    c.out = reinterpret_cast<unsigned char *>(*outbuf);
    c.room = *outbytesleft / 2;
    c.stop_at_nul = st->via_iconvstr != 0;
    return true;
}

// Commits what the cursor converted, as the character steps would have.
void finish(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
            size_t *outbytesleft, const cursor &c) {
    const size_t written = static_cast<size_t>(c.out - reinterpret_cast<unsigned char *>(*outbuf));
    if (written == 0) return;
    // The writer assigns the byte order when it writes its first character.
    unicode_udata *target = static_cast<unicode_udata *>(st->to_enc_udata);
    if (!target->endianness_set) assign_endianness(target);
    const size_t read = static_cast<size_t>(c.in - reinterpret_cast<const unsigned char *>(*inbuf));
    *inbuf += read;
    *inbytesleft -= read;
    *outbuf += written;
    *outbytesleft -= written;
}

#if defined(ICV_HAVE_WINDOWS)

// ---- 16-byte windows of ASCII and Hangul syllables -----------------------------------

// Shuffles that gather the selected 16-bit lanes of a vector to its front,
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

constexpr size_t WINDOW = 32;
constexpr size_t WINDOW_INPUT = WINDOW + 1;  // a lead byte at the end brings its trail
// Output of a window is at most 32 units; 8 more lie under the last store.
constexpr size_t WINDOW_ROOM = WINDOW + 8;
// After a window that stopped early, characters go one by one for a stretch
// of bytes, longer after each such window in a row: text of symbols and
// Hanja would stop every window.
constexpr size_t FIRST_STRETCH = 32, LONGEST_STRETCH = 1024;

struct window_codes {
    __m128i unit;  // UCS-2 value per position
    __m128i ok;    // all ones where the position's character is converted here
};

// Converts the code at each of 8 positions, taken as a lead byte (Hangul
// syllable) or as an ASCII byte. Only well-formed syllables are accepted: the
// formula 0xAC00 + (i - 2) * 588 + M * 28 + F with M = m - 3 - 2 * (m / 8) and
// F = f - 1 - (f > 17), as the encoding's field tables give it.
__attribute__((target("ssse3,popcnt"))) inline window_codes convert_lanes(__m128i code,
                                                                    bool stop_at_nul) {
    const __m128i five_bits = _mm_set1_epi16(31);
    const __m128i t = _mm_srli_epi16(code, 10);  // 0x20 + initial field for lead bytes
    const __m128i m = _mm_and_si128(_mm_srli_epi16(code, 5), five_bits);
    const __m128i f = _mm_and_si128(code, five_bits);
    const __m128i I = _mm_sub_epi16(t, _mm_set1_epi16(0x22));
    const __m128i M = _mm_sub_epi16(_mm_sub_epi16(m, _mm_set1_epi16(3)),
                                    _mm_slli_epi16(_mm_srli_epi16(m, 3), 1));
    const __m128i F = _mm_add_epi16(_mm_sub_epi16(f, _mm_set1_epi16(1)),
                                    _mm_cmpgt_epi16(f, _mm_set1_epi16(17)));
    const __m128i syllable = _mm_add_epi16(
        _mm_add_epi16(_mm_set1_epi16(static_cast<short>(johap92::SYLLABLE_BASE)),
                      _mm_mullo_epi16(I, _mm_set1_epi16(588))),
        _mm_add_epi16(_mm_mullo_epi16(M, _mm_set1_epi16(28)), F));

    const __m128i ok_initial = _mm_and_si128(_mm_cmpgt_epi16(t, _mm_set1_epi16(0x21)),
                                             _mm_cmplt_epi16(t, _mm_set1_epi16(0x35)));
    const __m128i ok_medial =
        _mm_and_si128(_mm_cmpgt_epi16(_mm_and_si128(m, _mm_set1_epi16(7)), _mm_set1_epi16(1)),
                      _mm_andnot_si128(_mm_cmpeq_epi16(m, _mm_set1_epi16(2)),
                                       _mm_cmplt_epi16(m, _mm_set1_epi16(30))));
    const __m128i ok_final =
        _mm_and_si128(_mm_andnot_si128(_mm_cmpeq_epi16(f, _mm_set1_epi16(18)),
                                       _mm_cmpgt_epi16(f, _mm_setzero_si128())),
                      _mm_cmplt_epi16(f, _mm_set1_epi16(30)));

    const __m128i lead = _mm_srai_epi16(code, 15);
    const __m128i ascii = _mm_srli_epi16(code, 8);
    window_codes w;
    w.unit = _mm_or_si128(_mm_and_si128(lead, syllable), _mm_andnot_si128(lead, ascii));
    w.ok = _mm_or_si128(_mm_and_si128(ok_initial, _mm_and_si128(ok_medial, ok_final)),
                        _mm_andnot_si128(lead, _mm_set1_epi16(-1)));
    if (stop_at_nul) w.ok = _mm_andnot_si128(_mm_cmpeq_epi16(ascii, _mm_setzero_si128()), w.ok);
    return w;
}

// Lead bytes among the bytes with the high bit set (bit p for byte p): the
// first of each run is a lead byte, and in a run leads and trails alternate.
inline uint32_t lead_bytes(uint32_t high) {
    const uint32_t run_starts = high & ~(high << 1);
    // Adding a run's start bit clears a run that starts at an even position.
    const uint32_t odd_runs = (high + (run_starts & 0x55555555u)) & high;
    const uint32_t even_runs = high & ~odd_runs;
    return (even_runs & 0x55555555u) | (odd_runs & 0xAAAAAAAAu);
}

__attribute__((target("ssse3,popcnt"))) inline __m128i gathered(__m128i units, uint32_t lanes) {
    return _mm_shuffle_epi8(units, _mm_loadu_si128(reinterpret_cast<const __m128i *>(
                                       &GATHER_SHUFFLE.value[lanes * 16])));
}

inline __m128i swap_bytes(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

// 32 bytes that are 16 two-byte codes: converted whole when all are
// syllables, as a run of Hangul text is.
__attribute__((target("ssse3,popcnt"))) inline bool convert_pairs(cursor &c, __m128i v0,
                                                                   __m128i v1) {
    const window_codes w0 = convert_lanes(swap_bytes(v0), false);
    const window_codes w1 = convert_lanes(swap_bytes(v1), false);
    if (_mm_movemask_epi8(_mm_packs_epi16(w0.ok, w1.ok)) != 0xFFFF) return false;
    __m128i *out = reinterpret_cast<__m128i *>(c.out);
    _mm_storeu_si128(out, swap_bytes(w0.unit));
    _mm_storeu_si128(out + 1, swap_bytes(w1.unit));
    c.in += WINDOW;
    c.out += WINDOW;
    c.room -= WINDOW / 2;
    return true;
}

// Converts the characters of the 32 bytes at the cursor up to the first one
// that is neither ASCII nor a well-formed syllable; true when that is all.
__attribute__((target("ssse3,popcnt"))) inline bool convert_window(cursor &c) {
    const __m128i *in = reinterpret_cast<const __m128i *>(c.in);
    const __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1);
    const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(v0)) |
                          static_cast<uint32_t>(_mm_movemask_epi8(v1)) << 16;
    const __m128i zero = _mm_setzero_si128();
    if (high == 0 && !(c.stop_at_nul && _mm_movemask_epi8(_mm_or_si128(
                                            _mm_cmpeq_epi8(v0, zero), _mm_cmpeq_epi8(v1, zero))))) {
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
    const uint32_t leads = lead_bytes(high);
    if (leads == 0x55555555u && convert_pairs(c, v0, v1)) return true;
    // The code that would start at each position: its byte and the next one.
    const __m128i n0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + 1));
    const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in + 17));
    const window_codes w[4] = {convert_lanes(_mm_unpacklo_epi8(n0, v0), c.stop_at_nul),
                               convert_lanes(_mm_unpackhi_epi8(n0, v0), c.stop_at_nul),
                               convert_lanes(_mm_unpacklo_epi8(n1, v1), c.stop_at_nul),
                               convert_lanes(_mm_unpackhi_epi8(n1, v1), c.stop_at_nul)};
    const uint32_t ok =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(w[0].ok, w[1].ok))) |
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(w[2].ok, w[3].ok))) << 16;

    uint32_t starts = ~(leads << 1);  // every byte that is no trail
    size_t consumed = WINDOW + (leads >> 31);
    const uint32_t refused = starts & ~ok;
    if (refused != 0) {
        consumed = static_cast<unsigned>(__builtin_ctz(refused));
        starts &= (1u << consumed) - 1;
        if (starts == 0) return false;
    }
    // The stores write whole vectors; the bytes past the last unit are put back.
    unsigned char *const end = c.out + 2 * static_cast<size_t>(__builtin_popcount(starts));
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
    unsigned char *out = c.out;
    for (unsigned group = 0; group < 4; ++group) {
        const uint32_t lanes = starts >> (8 * group) & 0xFF;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), gathered(w[group].unit, lanes));
        out += 2 * static_cast<size_t>(__builtin_popcount(lanes));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
    c.room -= static_cast<size_t>(end - c.out) / 2;
    c.in += consumed;
    c.out = end;
    return refused == 0;
}

#endif  // ICV_HAVE_WINDOWS

}  // namespace

extern "C" {

void johap92_ucs2be_bulk_convert(conv_state *st, char **inbuf, size_t *inbytesleft,
                                 char **outbuf, size_t *outbytesleft) {
    cursor c;
    if (!begin(st, inbuf, inbytesleft, outbuf, outbytesleft, c)) return;
    while (c.room != 0 && c.in != c.in_end && johap92_plain::convert_next(c)) {
    }
    finish(st, inbuf, inbytesleft, outbuf, outbytesleft, c);
}

#if defined(ICV_HAVE_WINDOWS)

__attribute__((target("ssse3,popcnt"))) void johap92_ucs2be_bulk_convert_ssse3(
    conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    cursor c;
    if (!begin(st, inbuf, inbytesleft, outbuf, outbytesleft, c)) return;
    const unsigned char *scalar_until = c.in;
    size_t stretch = FIRST_STRETCH;
    while (c.room != 0 && c.in != c.in_end) {
        if (c.in >= scalar_until && static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
            c.room >= WINDOW_ROOM) {
            if (convert_window(c)) {
                stretch = FIRST_STRETCH;
                continue;
            }
            const size_t left = static_cast<size_t>(c.in_end - c.in);
            scalar_until = c.in + (left < stretch ? left : stretch);
            if (stretch < LONGEST_STRETCH) stretch *= 2;
        }
        if (!johap92_plain::convert_next(c)) break;
    }
    finish(st, inbuf, inbytesleft, outbuf, outbytesleft, c);
}

bulk_convert_fn_t johap92_ucs2be_bulk_for_this_cpu(void) {
#if defined(ICV_HAVE_CPU_FEATURES)
    if (CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(POPCNT)) return johap92_ucs2be_bulk_convert_ssse3;
#elif defined(__SSSE3__)
    return johap92_ucs2be_bulk_convert_ssse3;
#endif
    return johap92_ucs2be_bulk_convert;
}

#else

void johap92_ucs2be_bulk_convert_ssse3(conv_state *st, char **inbuf, size_t *inbytesleft,
                                       char **outbuf, size_t *outbytesleft) {
    johap92_ucs2be_bulk_convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

bulk_convert_fn_t johap92_ucs2be_bulk_for_this_cpu(void) { return johap92_ucs2be_bulk_convert; }

#endif

}  // extern "C"
