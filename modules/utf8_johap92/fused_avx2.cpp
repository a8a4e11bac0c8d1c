// The AVX2 width of UTF-8 -> JOHAP92. Runs of ASCII are copied 32 bytes at
// a time, one test a window. Other windows are checked and decoded whole
// (utf8_windows_avx2.h), runs of three-byte sequences 48 bytes at a time,
// into a block of UCS-2 units on the stack, which johab_lanes_avx2.h turns
// into Johab sixteen at a time. Each unit's UTF-8 length follows from the
// unit, so where the Johab side stops inside a block the input consumed
// follows from the units it took. A faulty window (ill-formed bytes, a
// four-byte sequence) goes one character at a time through the scalar
// converter, which stops where the character step must take over.
// Compiled with -mavx2 -mpopcnt.
#include "fused.h"

#if defined(__x86_64__) || defined(__i386__)
#if !defined(__AVX2__) || !defined(__POPCNT__)
#error "this unit needs -mavx2 -mpopcnt"
#endif

#include "fused_scalar.h"
#include "johab_lanes_avx2.h"
#include "utf8_windows_avx2.h"

namespace utf8_johap92_fused {
namespace {
namespace avx2 {

constexpr size_t BLOCK = 1024;  // units decoded before they are converted
constexpr size_t STRIDE_INPUT = 48;
constexpr size_t STRIDE_UNITS = 16;
// Room a group may use past its output: the bytes it puts back.
constexpr size_t GROUP_SLACK = 48;
constexpr size_t SMALL_CALL = 64;

inline __m256i load_window(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// The UTF-8 bytes of the first `count` units.
inline size_t utf8_bytes(const uint16_t *units, size_t count) {
    size_t bytes = 0;
    for (size_t k = 0; k < count; ++k) bytes += utf8::encoded_length(units[k]);
    return bytes;
}

// Converts the n units decoded from the input at `in`, whose output fits
// at `out` with GROUP_SLACK to spare; false where a unit stops them (`in`
// then before it). The pointers are locals of the caller, not the cursor's:
// byte stores could alias a cursor in memory and make every group reload it.
template <bool StopAtNul>
inline bool convert_units(const unsigned char *&in, unsigned char *&out, uint16_t *units,
                          size_t n) {
    // The last group reads 16 units: the ones past n are zeros, not stale.
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(units + n), _mm256_setzero_si256());
    for (size_t k = 0; k < n;) {
        const unsigned wanted = n - k < 16 ? static_cast<unsigned>(n - k) : 16;
        const unsigned done = convert_group<StopAtNul>(units + k, wanted, out);
        k += done;
        if (done < wanted) {
            in += utf8_bytes(units, k);
            return false;
        }
    }
    return true;
}

// The characters that start in the window at the cursor, one at a time;
// false where one needs the character step or the room ends.
inline bool convert_window_one_by_one(cursor &c) {
    const unsigned char *const end = c.in + WINDOW;
    while (c.in < end)
        if (c.out == c.out_end || !convert_next(c)) return false;
    return true;
}

// Returns with the cursor where the windows ended: at what the character
// step must see, or where the scalar converter may finish.
template <bool StopAtNul>
inline bool convert_windows_then_stop(cursor &c) {
    alignas(32) uint16_t units[BLOCK + 64];
    const unsigned char *in = c.in;
    unsigned char *out = c.out;
    const unsigned char *const in_end = c.in_end;
    unsigned char *const out_end = c.out_end;
    for (;;) {
        while (in_end - in >= WINDOW && out_end - out >= WINDOW) {
            const __m256i b = load_window(in);
            if (!ascii_window<StopAtNul>(b)) break;
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), b);
            in += WINDOW;
            out += WINDOW;
        }
        const size_t room = static_cast<size_t>(out_end - out);
        if (room < GROUP_SLACK + 2 * WINDOW) break;  // the scalar converter's
        const size_t max_units =
            BLOCK < (room - GROUP_SLACK) / 2 ? BLOCK : (room - GROUP_SLACK) / 2;
        // A block: windows up to an ASCII one, a faulty one or the block's end.
        const unsigned char *p = in;
        size_t n = 0;
        bool faulty = false;
        while (in_end - p >= WINDOW && n + WINDOW <= max_units) {
            const __m256i b = load_window(p);
            if (ascii_window<StopAtNul>(b)) break;
            const earlier_bytes e = earlier(b);
            if (window_faulty(b, e)) {
                faulty = true;
                break;
            }
            const unsigned whole = whole_bytes(p);
            const uint32_t last = last_bytes(b, whole);
            n += decode_window(b, e, last, units + n);
            p += whole;
            if (last == THREE_BYTE_WINDOW_LAST)  // Hangul, most likely, at the fixed stride
                while (static_cast<size_t>(in_end - p) >= STRIDE_INPUT &&
                       n + STRIDE_UNITS <= max_units && decode_stride(p, units + n)) {
                    n += STRIDE_UNITS;
                    p += STRIDE_INPUT;
                }
        }
        if (n != 0) {
            if (!convert_units<StopAtNul>(in, out, units, n)) {
                c.in = in;
                c.out = out;
                return true;
            }
            in = p;
        }
        if (faulty) {
            c.in = in;
            c.out = out;
            if (!convert_window_one_by_one(c)) return true;
            in = c.in;
            out = c.out;
        } else if (n == 0) {
            break;  // the input's last bytes, the scalar converter's
        }
    }
    c.in = in;
    c.out = out;
    return false;
}

template <bool StopAtNul>
inline void convert_windows(cursor &c) {
    if (!convert_windows_then_stop<StopAtNul>(c)) convert_one_by_one(c);
}

}  // namespace avx2
}  // namespace
}  // namespace utf8_johap92_fused

extern "C" void utf8_johap92_fused_avx2(conv_state *st, call_buffers *io) {
    using namespace utf8_johap92_fused;
    cursor c;
    if (!begin(st, *io, c)) return;
    if (io->in_left < avx2::SMALL_CALL)
        convert_one_by_one(c);
    else if (c.stop_at_nul)
        avx2::convert_windows<true>(c);
    else
        avx2::convert_windows<false>(c);
    finish(*io, c);
}

#else  // no such instruction set: the scalar width

extern "C" void utf8_johap92_fused_avx2(conv_state *st, call_buffers *io) {
    utf8_johap92_fused_scalar(st, io);
}

#endif
