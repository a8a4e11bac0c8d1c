// What the pairs' vector widths share: the lane policies that the lane code
// of every pair is written against (the compiler's vector types, and one
// lane in plain integers: the compile-time twin checked against each pair's
// scalar converter), and the schedule of where a pair's windows may run.
//
// Internal linkage throughout, as in fused_common.h.
#ifndef ICV_FUSED_LANES_COMMON_H
#define ICV_FUSED_LANES_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include "fused_common.h"

namespace icv_fused {
namespace {

// ---- lane policies ---------------------------------------------------------------------

// Lanes of 16 and of 32 bits. Comparisons of s16 (s32) lanes give masks of
// all ones or zero, which mask16() (mask32()) takes as s16 (s32) lanes and
// mask() as u16 lanes, for lane code written on signed or on unsigned lanes.
// What the operators lack on 16-bit lanes: the high half of the unsigned
// product, the saturated difference (nonzero exactly where a > b), and a
// blend.

// One lane: the compile-time twin of the vector policies, whose comparisons
// give true or false.
struct scalar_lanes {
    using u16 = uint16_t;
    using s16 = int16_t;
    using u32 = uint32_t;
    using s32 = int32_t;
    static constexpr s16 mask16(bool c) { return c ? s16(-1) : s16(0); }
    static constexpr s32 mask32(bool c) { return c ? s32(-1) : s32(0); }
    static constexpr u16 mask(bool c) { return static_cast<u16>(mask16(c)); }
    static constexpr u16 mulhi(u16 a, u16 b) { return static_cast<u16>(uint32_t{a} * b >> 16); }
    static constexpr u16 above(u16 a, u16 b) { return a > b ? static_cast<u16>(a - b) : 0; }
    // a where m is all ones, b where it is zero.
    static constexpr u16 select(u16 m, u16 a, u16 b) {
        return static_cast<u16>((m & a) | (~m & b));
    }
};

#if defined(__SSSE3__)
// Vectors of Bytes bytes, 16 (8 lanes of 16 bits, 4 of 32) or 32 (twice as
// many), in the compiler's vector types, whose operators are the lane
// arithmetic.
template <size_t Bytes>
struct vector_lanes {
    typedef uint16_t u16 __attribute__((vector_size(Bytes)));
    typedef int16_t s16 __attribute__((vector_size(Bytes)));
    typedef uint32_t u32 __attribute__((vector_size(Bytes)));
    typedef int32_t s32 __attribute__((vector_size(Bytes)));
    static_assert(Bytes == 16 || Bytes == 32);
    static ICV_ALWAYS_INLINE s16 mask16(s16 m) { return m; }
    static ICV_ALWAYS_INLINE s32 mask32(s32 m) { return m; }
    static ICV_ALWAYS_INLINE u16 mask(s16 m) { return (u16)m; }
    static ICV_ALWAYS_INLINE u16 mulhi(u16 a, u16 b) {
#if defined(__AVX2__)
        if constexpr (Bytes == 32) return (u16)_mm256_mulhi_epu16((__m256i)a, (__m256i)b);
#endif
        if constexpr (Bytes == 16) return (u16)_mm_mulhi_epu16((__m128i)a, (__m128i)b);
    }
    static ICV_ALWAYS_INLINE u16 select(u16 m, u16 a, u16 b) {
#if defined(__AVX2__)
        if constexpr (Bytes == 32)
            return (u16)_mm256_blendv_epi8((__m256i)b, (__m256i)a, (__m256i)m);
#endif
        if constexpr (Bytes == 16) return (m & a) | (~m & b);
    }
    static ICV_ALWAYS_INLINE u16 above(u16 a, u16 b) {
#if defined(__AVX2__)
        if constexpr (Bytes == 32) return (u16)_mm256_subs_epu16((__m256i)a, (__m256i)b);
#endif
        if constexpr (Bytes == 16) return (u16)_mm_subs_epu16((__m128i)a, (__m128i)b);
    }
};
#endif

// ---- where windows run -------------------------------------------------------------------

// Windows may run anywhere from the start of a call, except for a stretch
// of bytes after a window that stopped early, longer after each such
// window in a row: text that stops every window goes faster one by one.
// A window that stopped after half of its Window bytes or more is no reason
// to wait; one that got little done is. A pair's window loop asks open(c)
// before its own test of whether a window fits the input and the room.
template <size_t Window>
class window_schedule {
public:
    template <typename Cursor>
    explicit window_schedule(const Cursor &c) : scalar_until_(c.in) {}
    template <typename Cursor>
    ICV_ALWAYS_INLINE bool open(const Cursor &c) const {
        return c.in >= scalar_until_;
    }
    ICV_ALWAYS_INLINE void window_done() { stretch_ = FIRST_STRETCH; }
    template <typename Cursor>
    ICV_ALWAYS_INLINE void window_stopped(const Cursor &c, const unsigned char *window_start) {
        if (static_cast<size_t>(c.in - window_start) >= Window / 2) return;
        const size_t left = static_cast<size_t>(c.in_end - c.in);
        scalar_until_ = c.in + (left < stretch_ ? left : stretch_);
        if (stretch_ < LONGEST_STRETCH) stretch_ *= 2;
    }

private:
    static constexpr size_t FIRST_STRETCH = 32, LONGEST_STRETCH = 1024;
    const unsigned char *scalar_until_;
    size_t stretch_ = FIRST_STRETCH;
};

}  // namespace
}  // namespace icv_fused

#endif
