// What the pairs' fused converters share, whatever the pair or the width:
// compile-time tables, the check that a handle is the conversion fused
// here, the commit of what a converter read and wrote, words of 8 bytes for
// the scalar width, the byte swap of 16-bit lanes, and lane constants hidden
// from the optimiser.
//
// Internal linkage throughout: each instruction set's file compiles its own
// copy with its own flags, so that no copy built for a wider instruction set
// can stand in for the plain one at link time.
#ifndef ICV_FUSED_COMMON_H
#define ICV_FUSED_COMMON_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../generic_iconv/generic_iconv.h"

#if defined(__SSSE3__)
#include <immintrin.h>
#endif

#define ICV_ALWAYS_INLINE __attribute__((always_inline)) inline
#define ICV_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))

namespace icv_fused {
namespace {

// A table computed at compile time, readable in constant expressions.
template <typename T, size_t N>
struct const_table {
    T value[N];
    constexpr T operator[](size_t k) const { return value[k]; }
};

// Whether check(first, last) holds over First to Last, taken in slices of
// Slice values, each evaluated as a constant of its own: a compile-time proof
// over many values, none of whose evaluations exceeds a compiler's step limit.
template <bool Holds>
struct holds_constant {
    static constexpr bool value = Holds;
};
template <auto Check, unsigned First, unsigned Last, unsigned Slice>
constexpr bool holds_in_slices() {
    constexpr unsigned slice_last = Last - First < Slice ? Last : First + Slice - 1;
    if constexpr (slice_last == Last)
        return holds_constant<Check(First, Last)>::value;
    else
        return holds_constant<Check(First, slice_last)>::value &&
               holds_in_slices<Check, slice_last + 1, Last, Slice>();
}

// Whether the handle converts `from` straight into `to`, with no conversion
// between the two encodings' characters: the one conversion fused here.
ICV_ALWAYS_INLINE bool converts(const conv_state *st, const encoding_desc *from,
                                const encoding_desc *to) {
    return st->from_enc == from && st->to_enc == to && st->inc_to_inc_fn == nullptr;
}

// Moves the caller's values past what a converter read and wrote.
ICV_ALWAYS_INLINE void commit(call_buffers &io, size_t read, size_t written) {
    io.in += read;
    io.in_left -= read;
    io.out += written;
    io.out_left -= written;
}

// The body of every width's entry: the pair's cursor set up by its begin,
// `convert` run over it, and what it converted committed by its finish
// (both found by the cursor's type).
template <typename Cursor, typename Convert>
ICV_ALWAYS_INLINE void fused_call(conv_state *st, call_buffers *io, Convert convert) {
    Cursor c;
    if (!begin(st, *io, c)) return;
    convert(c);
    finish(st, *io, c);
}

// The body of every width's plain call (fused_plain_call_fn_t): as
// fused_call, over the caller's four values themselves, on a handle whose
// fused converter this width is (which the pair's begin_installed takes for
// granted: the engine takes the plain call only on such a handle). A call
// that uses up its input ends here as the engine would end it (errno 0, no
// irreversible conversion: the fused converters take no character a policy
// applies to, and set a status only where input is left for the character
// step that would set it); any other goes on in the engine.
template <typename Cursor, typename Convert>
ICV_ALWAYS_INLINE size_t plain_call(conv_state *st, char **inbuf, size_t *inbytesleft,
                                    char **outbuf, size_t *outbytesleft, Convert convert) {
    st->irreversible_count = 0;
    st->status = 0;
    call_buffers io{*inbuf, *inbytesleft, *outbuf, *outbytesleft};
    Cursor c;
    if (!begin_installed(st, io, c))
        return icv_end_plain_call(st, inbuf, inbytesleft, outbuf, outbytesleft);
    convert(c);
    finish(st, io, c);
    *inbuf = io.in;
    *inbytesleft = io.in_left;
    *outbuf = io.out;
    *outbytesleft = io.out_left;
    if (io.in_left != 0) return icv_end_plain_call(st, inbuf, inbytesleft, outbuf, outbytesleft);
    errno = 0;
    return 0;
}

// The lane constants in read-only data, behind a pointer the optimiser
// cannot see through: the windows take them as memory operands, instead of
// building each from an immediate in every window or copying them at every
// call.
template <typename Record>
ICV_ALWAYS_INLINE const Record &opaque(const Record &constants) {
    const Record *hidden = &constants;
    asm("" : "+r"(hidden));
    return *hidden;
}

// ---- 8 bytes at a time, in plain 64-bit words ----------------------------------------

// Loads and stores of an unsigned integer whose byte k of memory sits at bits
// 8k to 8k + 7 (little-endian order), or at the top (big-endian order),
// whatever the processor's own order.
template <typename T>
ICV_ALWAYS_INLINE T byte_swapped(T v) {
    if constexpr (sizeof(T) == 8) return __builtin_bswap64(v);
    if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
    if constexpr (sizeof(T) == 2) return __builtin_bswap16(v);
}

template <typename T, bool BigEndian = false>
ICV_ALWAYS_INLINE T load_in_order(const unsigned char *p) {
    T v;
    memcpy(&v, p, sizeof v);
    if constexpr (BigEndian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)) v = byte_swapped(v);
    return v;
}

template <typename T, bool BigEndian = false>
ICV_ALWAYS_INLINE void store_in_order(unsigned char *p, T v) {
    if constexpr (BigEndian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)) v = byte_swapped(v);
    memcpy(p, &v, sizeof v);
}

// Eight bytes as one word in memory order: byte k at bits 8k to 8k + 7.
ICV_ALWAYS_INLINE uint64_t load_word(const unsigned char *p) { return load_in_order<uint64_t>(p); }
ICV_ALWAYS_INLINE void store_word(unsigned char *p, uint64_t w) { store_in_order(p, w); }
// Four bytes from the low half of a word in memory order.
ICV_ALWAYS_INLINE void store_half_word(unsigned char *p, uint32_t w) { store_in_order(p, w); }

// A 16-bit unit stored and loaded in big-endian order.
ICV_ALWAYS_INLINE unsigned load_big_endian_unit(const unsigned char *p) {
    return load_in_order<uint16_t, true>(p);
}
ICV_ALWAYS_INLINE void store_big_endian_unit(unsigned char *p, uint32_t unit) {
    store_in_order<uint16_t, true>(p, static_cast<uint16_t>(unit));
}

// Runs convert(c, stop_at_nul) with the cursor's stop_at_nul as a constant:
// a copy of the loop for each value, which then spends no test on it.
template <typename Cursor, typename Convert>
ICV_ALWAYS_INLINE void with_constant_stop_at_nul(Cursor &c, Convert convert) {
    if (c.stop_at_nul)
        convert(c, true);
    else
        convert(c, false);
}

constexpr uint64_t EVERY_BYTE_HIGH_BIT = 0x8080808080808080u;
constexpr uint64_t EVERY_BYTE_ONE = 0x0101010101010101u;

// The high bit of each zero byte of w, exact up to the first one (a byte
// past it may show falsely): what finds the first NUL.
ICV_ALWAYS_INLINE uint64_t zero_bytes(uint64_t w) {
    return (w - EVERY_BYTE_ONE) & ~w & EVERY_BYTE_HIGH_BIT;
}

// The place of the lowest byte flagged in a nonzero mask.
ICV_ALWAYS_INLINE unsigned first_flagged_byte(uint64_t flags) {
    return static_cast<unsigned>(__builtin_ctzll(flags)) / 8;
}

// Four bytes (memory order) as four big-endian 16-bit units: byte k becomes
// bytes 2k (zero) and 2k + 1.
ICV_ALWAYS_INLINE uint64_t widen_to_big_endian_units(uint32_t bytes) {
    uint64_t v = bytes;
    v = (v | v << 16) & 0x0000FFFF0000FFFFu;
    v = (v | v << 8) & 0x00FF00FF00FF00FFu;
    return v << 8;
}

// The low bytes of four big-endian 16-bit units (memory order), in order.
ICV_ALWAYS_INLINE uint32_t narrow_big_endian_units(uint64_t units) {
    uint64_t v = (units >> 8) & 0x00FF00FF00FF00FFu;
    v = (v | v >> 8) & 0x0000FFFF0000FFFFu;
    return static_cast<uint32_t>(v | v >> 16);
}

#if defined(__SSSE3__)
// The two bytes of every 16-bit lane swapped, by one shuffle.
ICV_ALWAYS_INLINE __m128i swap_bytes(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}
#endif
#if defined(__AVX2__)
ICV_ALWAYS_INLINE __m256i swap_bytes(__m256i v) {
    return _mm256_shuffle_epi8(
        v, _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4,
                            7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}
#endif

}  // namespace
}  // namespace icv_fused

#endif
