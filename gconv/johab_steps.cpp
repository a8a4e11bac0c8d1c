#include "johab_steps.h"

#include <errno.h>
#include <gconv.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "generic_iconv/icv_flags.h"

namespace icv_gconv {
namespace {

using byte = unsigned char;

constexpr size_t narrow_chunk_chars = 2048;   // UCS-4 characters narrowed per module call
constexpr size_t widen_chunk_chars = 2048;    // UCS-4 characters widened per module call
constexpr size_t johab_replacement_size = 1;  // "?" as the reverse module writes it
constexpr size_t ucs2_replacement_size = 2;
constexpr size_t utf8_replacement_size = 1;

struct module_call {
    int status;
    size_t result;  // the module's irreversible count, valid when status is __GCONV_EMPTY_INPUT
    const byte *in;
    byte *out;
};

module_call call_module(const module_api &api, void *handle, const byte *in, const byte *inend,
                        byte *out, byte *outend) {
    if (in == inend) return {__GCONV_EMPTY_INPUT, 0, in, out};
    char *ip = const_cast<char *>(reinterpret_cast<const char *>(in));
    size_t in_left = static_cast<size_t>(inend - in);
    char *op = reinterpret_cast<char *>(out);
    size_t out_left = static_cast<size_t>(outend - out);
    const size_t result = api.convert(handle, &ip, &in_left, &op, &out_left);
    int status;
    if (result != static_cast<size_t>(-1)) {
        status = in_left == 0 ? __GCONV_EMPTY_INPUT : __GCONV_INTERNAL_ERROR;
    } else {
        switch (errno) {
        case E2BIG:
            status = __GCONV_FULL_OUTPUT;
            break;
        case EINVAL:
            status = __GCONV_INCOMPLETE_INPUT;
            break;
        case EILSEQ:
            status = __GCONV_ILLEGAL_INPUT;
            break;
        default:
            status = __GCONV_INTERNAL_ERROR;
            break;
        }
    }
    return {status, result == static_cast<size_t>(-1) ? 0 : result,
            reinterpret_cast<const byte *>(ip), reinterpret_cast<byte *>(op)};
}

// Bytes of the illegal sequence at `in`, as the module's illegal-input
// policies take it: converted with "?" in its place into room for exactly
// one "?", so that nothing after it converts. 0 if the module took nothing.
size_t illegal_length(const module_api &api, void *handle, int base_flags, const byte *in,
                      const byte *inend, size_t replacement_size) {
    int flags = base_flags | static_cast<int>(ICV_ILLEGAL_REPLACE);
    api.control(handle, ICV_REQ_SET_FLAGS, &flags);
    byte scratch[ucs2_replacement_size];
    const module_call c = call_module(api, handle, in, inend, scratch, scratch + replacement_size);
    api.control(handle, ICV_REQ_SET_FLAGS, &base_flags);
    return static_cast<size_t>(c.in - in);
}

// UCS-2BE code units become UCS-4 in host order.
void widen(const byte *__restrict units, size_t count, byte *__restrict chars) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t u = static_cast<uint32_t>(units[2 * i]) << 8 | units[2 * i + 1];
        memcpy(chars + 4 * i, &u, sizeof u);
    }
}

// Johab through a forward module: its own output (UCS-2BE or UTF-8, whose
// "?" for illegal input takes `replacement_size` bytes), or its UCS-2BE
// widened to UCS-4.
run_result run_forward(bool to_ucs4, size_t replacement_size, const module_api &api, void *handle,
                       run_mode mode, const byte *in, const byte *inend, byte *out, byte *outend) {
    run_result r{__GCONV_EMPTY_INPUT, in, out, 0, false};
    bool skipped = false;
    byte
        units[2 * widen_chunk_chars];  // UCS-2BE on its way to UCS-4, small enough to stay in cache
    for (;;) {
        module_call c;
        if (to_ucs4) {
            const size_t room_chars = static_cast<size_t>(outend - r.out) / 4;
            const size_t chunk_chars =
                room_chars < widen_chunk_chars ? room_chars : widen_chunk_chars;
            c = call_module(api, handle, r.in, inend, units, units + 2 * chunk_chars);
            const size_t count = static_cast<size_t>(c.out - units) / 2;
            widen(units, count, r.out);
            r.out += 4 * count;
            r.in = c.in;
            if (c.status == __GCONV_FULL_OUTPUT && chunk_chars < room_chars) continue;
        } else {
            c = call_module(api, handle, r.in, inend, r.out, outend);
            r.out = c.out;
            r.in = c.in;
        }
        if (c.status == __GCONV_ILLEGAL_INPUT && mode.ignore_errors) {
            const size_t n = illegal_length(api, handle, 0, r.in, inend, replacement_size);
            if (n != 0) {
                r.in += n;
                ++r.irreversible;
                skipped = true;
                continue;
            }
        }
        r.status = c.status;
        break;
    }
    r.skipped = skipped;
    return r;
}

const byte *next_question_mark(const byte *from, const byte *end) {
    return from < end
               ? static_cast<const byte *>(memchr(from, '?', static_cast<size_t>(end - from)))
               : nullptr;
}

// The first character in [in, in_end) that the module wrote as "?" because
// Johab lacks it, with where its output begins, found by walking input and
// output in step (a character below U+0080 takes 1 byte, any other 2, a
// replaced one 1); only output holding a "?" is walked.
bool find_replaced(const byte *in, const byte *in_end, const byte *out, const byte *out_end,
                   const byte *&bad_in, byte *&bad_out) {
    const byte *mark = next_question_mark(out, out_end);
    const byte *op = out;
    for (const byte *ip = in; mark != nullptr && ip + 1 < in_end; ip += 2) {
        if (mark < op) {  // the "?" was the second byte of a two-byte code
            mark = next_question_mark(op, out_end);
            if (mark == nullptr) break;
        }
        const unsigned u = static_cast<unsigned>(ip[0]) << 8 | ip[1];
        if (op == mark && u != '?') {
            bad_in = ip;
            bad_out = const_cast<byte *>(op);
            return true;
        }
        op += u < 0x80 ? 1 : 2;
    }
    return false;
}

struct reverse_totals {
    size_t irreversible = 0;
    bool skipped = false;
};

// UCS-2BE at [in, inend), narrowed from whole UCS-4 characters, to Johab.
run_result run_reverse_units(const module_api &api, void *handle, run_mode mode, int base_flags,
                             const byte *in, const byte *inend, byte *out, byte *outend,
                             reverse_totals &totals) {
    run_result r{__GCONV_EMPTY_INPUT, in, out, 0, false};
    while (r.in < inend) {
        const module_call c = call_module(api, handle, r.in, inend, r.out, outend);
        if (!mode.transliterate) {
            // The module counts every "?" it writes for a character Johab lacks; a
            // call that used up its input without counting any wrote none.
            const bool none_replaced = c.status == __GCONV_EMPTY_INPUT && c.result == 0;
            const byte *bad_in;
            byte *bad_out;
            if (!none_replaced && find_replaced(r.in, c.in, r.out, c.out, bad_in, bad_out)) {
                r.in = bad_in;
                r.out = bad_out;
                if (!mode.ignore_errors) {
                    r.status = __GCONV_ILLEGAL_INPUT;
                    return r;
                }
                r.in += 2;
                ++totals.irreversible;
                totals.skipped = true;
                continue;
            }
        } else if (c.status == __GCONV_EMPTY_INPUT) {
            totals.irreversible += c.result / 2;  // the module counts 2 bytes per character
        }
        r.in = c.in;
        r.out = c.out;
        if (c.status == __GCONV_ILLEGAL_INPUT && mode.transliterate) {
            // A valid character that UCS-2 text may not hold (a surrogate, U+FFFE,
            // U+FFFF): under //TRANSLIT it is a "?", as any other Johab lacks.
            if (r.out == outend) {
                r.status = __GCONV_FULL_OUTPUT;
                return r;
            }
            *r.out++ = '?';
            r.in += 2;
            ++totals.irreversible;
            continue;
        }
        if (c.status == __GCONV_ILLEGAL_INPUT && mode.ignore_errors) {
            const size_t n =
                illegal_length(api, handle, base_flags, r.in, inend, johab_replacement_size);
            if (n != 0) {
                r.in += n;
                ++totals.irreversible;
                totals.skipped = true;
                continue;
            }
        }
        r.status = c.status;
        return r;
    }
    return r;
}

#if defined(__SSE2__)
// Whether any of 16 UCS-4 characters at `in` is beyond U+FFFF or is U+FEFF;
// if none is, their UCS-2BE is at `out`.
bool narrow_block16(const byte *in, byte *out) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in) + k);
    const __m128i bom = _mm_set1_epi32(0xFEFF);
    const __m128i all = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
    const __m128i boms =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v[0], bom), _mm_cmpeq_epi32(v[1], bom)),
                     _mm_or_si128(_mm_cmpeq_epi32(v[2], bom), _mm_cmpeq_epi32(v[3], bom)));
    const __m128i unfit = _mm_or_si128(_mm_srli_epi32(all, 16), boms);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(unfit, _mm_setzero_si128())) != 0xFFFF) return true;
    for (int k = 0; k < 4; k += 2) {
        // Sign-extended from 16 bits, the values pass the signed pack unchanged.
        const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(v[k], 16), 16);
        const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(v[k + 1], 16), 16);
        const __m128i units = _mm_packs_epi32(lo, hi);
        const __m128i big_endian = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8 * k), big_endian);
    }
    return false;
}
#endif

// UCS-4 characters up to the first one the reverse module cannot be given
// (beyond U+FFFF, or U+FEFF, which it would drop) become UCS-2BE.
size_t narrow(const byte *in, size_t chars, byte *out) {
    size_t i = 0;
#if defined(__SSE2__)
    while (i + 16 <= chars && !narrow_block16(in + 4 * i, out + 2 * i)) i += 16;
#endif
    for (; i < chars; ++i) {
        uint32_t u;
        memcpy(&u, in + 4 * i, sizeof u);
        if (u > 0xFFFF || u == 0xFEFF) return i;
        out[2 * i] = static_cast<byte>(u >> 8);
        out[2 * i + 1] = static_cast<byte>(u);
    }
    return chars;
}

// UCS-4 in host order to Johab, through the reverse module on UCS-2BE.
run_result run_reverse(const module_api &api, void *handle, run_mode mode, const byte *in,
                       const byte *inend, byte *out, byte *outend) {
    const int base_flags = mode.transliterate ? static_cast<int>(ICV_NON_ID_TRANSLITERATE) : 0;
    if (base_flags != 0) api.control(handle, ICV_REQ_SET_FLAGS, const_cast<int *>(&base_flags));
    reverse_totals totals;
    run_result r{__GCONV_EMPTY_INPUT, in, out, 0, false};
    byte units[2 * narrow_chunk_chars];
    while (r.in < inend) {
        size_t chars = static_cast<size_t>(inend - r.in) / 4;
        if (chars == 0) {
            r.status = __GCONV_INCOMPLETE_INPUT;
            break;
        }
        // Every character takes at least one byte of output, so no more are
        // narrowed than the room can hold: the work of a call stays in
        // proportion to what it can convert.
        const size_t room = static_cast<size_t>(outend - r.out);
        if (chars > narrow_chunk_chars) chars = narrow_chunk_chars;
        if (chars > room) chars = room != 0 ? room : 1;
        const size_t ready = narrow(r.in, chars, units);
        const run_result s = run_reverse_units(api, handle, mode, base_flags, units,
                                               units + 2 * ready, r.out, outend, totals);
        r.in += 2 * static_cast<size_t>(s.in - units);
        r.out = s.out;
        if (s.status != __GCONV_EMPTY_INPUT) {
            r.status = s.status;
            break;
        }
        if (ready == chars) continue;
        // r.in holds U+FEFF (which the module would drop unseen) or a character
        // beyond U+FFFF: Johab has neither. //TRANSLIT drops the one and writes
        // "?" for the other, as the C library does.
        uint32_t c;
        memcpy(&c, r.in, sizeof c);
        const bool dropped = mode.transliterate && c == 0xFEFF;
        if (!dropped && r.out == outend) {
            r.status = __GCONV_FULL_OUTPUT;
            break;
        }
        if (mode.transliterate) {
            if (!dropped) *r.out++ = '?';
        } else if (mode.ignore_errors) {
            totals.skipped = true;
        } else {
            r.status = __GCONV_ILLEGAL_INPUT;
            break;
        }
        r.in += 4;
        ++totals.irreversible;
    }
    r.irreversible = totals.irreversible;
    r.skipped = totals.skipped;
    return r;
}

}  // namespace

run_result run_step(step_kind kind, const module_api &api, void *handle, run_mode mode,
                    const unsigned char *in, const unsigned char *inend, unsigned char *out,
                    unsigned char *outend) {
    switch (kind) {
    case step_kind::johab_to_ucs2:
        return run_forward(false, ucs2_replacement_size, api, handle, mode, in, inend, out, outend);
    case step_kind::johab_to_ucs4:
        return run_forward(true, ucs2_replacement_size, api, handle, mode, in, inend, out, outend);
    case step_kind::johab_to_utf8:
        return run_forward(false, utf8_replacement_size, api, handle, mode, in, inend, out, outend);
    case step_kind::ucs4_to_johab:
        return run_reverse(api, handle, mode, in, inend, out, outend);
    }
    return {__GCONV_INTERNAL_ERROR, in, out, 0, false};
}

}  // namespace icv_gconv
